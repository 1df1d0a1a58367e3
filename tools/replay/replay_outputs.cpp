#include "tools/replay/replay_outputs.h"

#include <unistd.h>

#include <cstdio>

#include "platform/synth/offline_render.h"

namespace tembrix {

namespace {

constexpr double kReleaseSeconds = 2.0;  // rendered after the end, so the last notes ring out

}  // namespace

std::unique_ptr<RecordingOutput> RecordingOutput::open(Kind kind, const std::string& path, std::string& error) {
    std::unique_ptr<RecordingOutput> output(new RecordingOutput(kind, path));
    std::FILE* stream = output->file_.begin(path.c_str());
    if (stream == nullptr) {
        error = path + ": cannot write";
        return nullptr;
    }
    if (kind == Kind::kHexText) {
        output->hex_ = std::make_unique<HexTextStream>(stream);
    } else {
        output->smf_ = std::make_unique<SmfFileStream>(stream);
    }
    return output;
}

void RecordingOutput::take(MevBase* first, const MevBase* end) {
    if (hex_) {
        hex_->write(first, end);
        return;
    }
    for (const MevBase* e = first; e != end; e = e->next) smf_->add(*e);
}

int RecordingOutput::commit(std::string& error) {
    const int finished = hex_ ? hex_->flush() : smf_->finish();
    if (finished == 0 && file_.commit() == 0) return 0;
    file_.abandon();
    error = path_ + ": cannot write";
    return -1;
}

int wavAvailable(std::string& error) {
    if (!synth::findSoundfont(synth::SynthOptions{}).empty()) return 0;
    error = "--wav: no General MIDI soundfont is installed for the built-in synth";
    return -1;
}

int writeWavRendering(const std::string& path, const std::vector<SentMessage>& sent, uint32_t endMs,
                      int32_t gainPercent, std::string& error) {
    std::vector<synth::TimedMidi> messages;
    messages.reserve(sent.size());
    for (const SentMessage& m : sent) messages.push_back({m.atMs, m.bytes});
    synth::SynthOptions options;
    options.gain = gainPercent / 100.0;
    synth::RenderedAudio audio;
    std::string why;
    if (synth::renderOffline(messages, endMs / 1000.0 + kReleaseSeconds, options, audio, why) !=
        midisys::kOk) {
        error = path + ": cannot render: " + why;
        return -1;
    }
    // The WAV writer writes in place: write beside the target, then rename over it.
    const std::string temporary = path + ".part-" + std::to_string(getpid());
    if (synth::writeWav(temporary, audio, why) != midisys::kOk || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        error = path + ": cannot write" + (why.empty() ? "" : ": " + why);
        return -1;
    }
    return 0;
}

}  // namespace tembrix
