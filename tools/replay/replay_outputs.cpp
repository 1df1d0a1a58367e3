/*
 * Checks and writes the files a replay produces. outputsFault looks at all the names before any
 * file is made. RecordingOutput passes each batch of events to one of three writers, while
 * WavOutput feeds sent messages to the synth, whose blocks go to the WAV writer as they are
 * rendered. Both write to a temporary file and follow the same order: open, then events or
 * messages, then finish, and only after a successful finish is the file committed.
 */
#include "tools/replay/replay_outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/synth/offline_render.h"

namespace tembrix {

namespace {

constexpr double kReleaseSeconds = 2.0;  // rendered after the end, so the last notes ring out

// The outputs named, in the order they are written.
std::vector<const std::string*> namedOutputs(const ReplayOptions& options) {
    // These point into options, which must outlive the list.
    std::vector<const std::string*> names;
    for (const std::string* name : {&options.outHex, &options.outMid, &options.outWav})
        if (!name->empty()) names.push_back(name);
    return names;
}

// The WAV writer's reason without the temporary file's name, which means nothing to the user.
std::string withoutName(const std::string& why, const std::string& name) {
    const std::string prefix = "cannot write " + name + ": ";
    // Cuts the prefix when the reason starts with it; if the temporary name turns up elsewhere,
    // the whole reason gives way to a general one.
    if (why.rfind(prefix, 0) == 0) return why.substr(prefix.size());
    return why.find(name) == std::string::npos ? why : "the WAV writer failed";
}

}  // namespace

std::string outputsFault(const ReplayOptions& options, const std::vector<std::string>& inputs) {
    const std::vector<const std::string*> names = namedOutputs(options);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (std::string fault = outputFault(*names[i]); !fault.empty()) return fault;
        if (std::string fault = outputIsInputFault(*names[i], inputs); !fault.empty()) return fault;
        // Comparing only with earlier names tests each pair once and no name against itself.
        for (std::size_t j = 0; j < i; ++j)
            if (namesSameFile(*names[i], *names[j])) return *names[i] + ": cannot write: named for two outputs";
    }
    return "";
}

std::unique_ptr<RecordingOutput> RecordingOutput::open(Kind kind, const std::string& path, std::string& error,
                                                       const SmfFrame* frame, int64_t startMs) {
    // A plain new, because make_unique cannot reach the private constructor.
    std::unique_ptr<RecordingOutput> output(new RecordingOutput(path));
    std::FILE* stream = output->file_.begin(path.c_str(), error);
    if (stream == nullptr) return nullptr;
    if (kind == Kind::kHexText) {
        output->hex_ = std::make_unique<HexTextStream>(stream);
    } else if (frame != nullptr && !frame->tracks().empty()) {
        output->framed_ = std::make_unique<SmfFramedStream>(stream, *frame, startMs);
    } else {
        output->smf_ = std::make_unique<SmfFileStream>(stream);
    }
    return output;
}

void RecordingOutput::take(MevBase* first, const MevBase* end) {
    // open() sets exactly one of hex_, framed_ and smf_, so the last branch may use smf_ without a
    // test.
    if (hex_) {
        hex_->write(first, end);
        return;
    }
    for (const MevBase* e = first; e != end; e = e->next) {
        if (framed_)
            framed_->add(*e);
        else
            smf_->add(*e);
    }
}

int RecordingOutput::finish(std::string& error) {
    // Cleared so that a leftover value from an earlier call is not reported as the cause.
    errno = 0;
    if ((hex_ ? hex_->flush() : framed_ ? framed_->finish() : smf_->finish()) == 0) return 0;
    error = path_ + ": cannot write: " + (errno != 0 ? std::strerror(errno) : "the write failed");
    file_.abandon();
    return -1;
}

int RecordingOutput::commit(std::string& error) {
    if (finish(error) != 0) return -1;
    return file_.commit(error);
}

int wavAvailable(std::string& error, const std::string& soundfont) {
    synth::SynthOptions options;
    options.soundfont = soundfont;
    if (!synth::findSoundfont(options).empty()) return 0;
    error = "--wav: no General MIDI soundfont is installed for the built-in synth";
    return -1;
}

int WavOutput::open(const std::string& path, uint32_t endMs, int32_t gainPercent, const std::string& soundfont,
                    std::string& error) {
    path_ = path;
    synth::SynthOptions options;
    options.soundfont = soundfont;
    options.gain = gainPercent / 100.0;
    std::string why;
    // The callback holds this, so the object must stay where it is from here on.
    if (render_.open(
            options, [this](const float* l, const float* r, std::size_t n) { writer_.write(l, r, n); }, why) !=
        midisys::kOk) {
        error = path + ": cannot render: " + why;
        return -1;
    }
    // Needs the opened synth's sample rate. An endMs of 10000 asks for 12 seconds. Coming before
    // begin, a failure here leaves no temporary file to remove.
    if (synth::wavFramesFault(endMs / 1000.0 + kReleaseSeconds, render_.sampleRate(), total_, why)) {
        error = path + ": cannot render: " + why;
        return -1;
    }
    // The WAV writer opens its file by name: the temporary file's.
    if (wav_.begin(path.c_str(), error) == nullptr) return -1;
    if (writer_.open(wav_.temporaryPath(), render_.sampleRate(), why) != midisys::kOk) {
        error = path + ": cannot write: " + withoutName(why, wav_.temporaryPath());
        wav_.abandon();
        return -1;
    }
    return 0;
}

void WavOutput::play(uint32_t atMs, const uint8_t* bytes, std::size_t n) {
    std::string why;
    // After the first fault nothing more is played; the reason waits for finish().
    if (fault_.empty() && !render_.play(atMs, bytes, n, total_, why)) fault_ = why;
}

int WavOutput::finish(std::string& error) {
    // Must precede the close, since the remaining blocks still go through the writer.
    render_.finish(total_);
    std::string why;
    const bool closed = writer_.close(why) == midisys::kOk;
    if (!fault_.empty() || !closed) {
        // A render fault outranks a failed close, being the earlier of the two.
        error = !fault_.empty() ? path_ + ": cannot render: " + fault_
                                : path_ + ": cannot write: " + withoutName(why, wav_.temporaryPath());
        wav_.abandon();
        return -1;
    }
    return 0;
}

}  // namespace tembrix
