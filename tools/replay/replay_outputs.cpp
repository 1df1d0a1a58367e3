#include "tools/replay/replay_outputs.h"

#include <unistd.h>

#include <cstdio>

#include "events/hex_event_file.h"
#include "events/smf_write.h"
#include "platform/synth/offline_render.h"

namespace tembrix {

namespace {

constexpr double kReleaseSeconds = 2.0;  // rendered after the end, so the last notes ring out

}  // namespace

int writeHexRecording(const std::string& path, MevAnch& recording, std::string& error) {
    HexEventFile file(path.c_str(), &recording);
    if (file.write(nullptr) == 0) return 0;
    error = path + ": cannot write";
    return -1;
}

int writeMidRecording(const std::string& path, const MevAnch& recording, std::string& error) {
    if (writeSmfFile(path.c_str(), recording) == 0) return 0;
    error = path + ": cannot write";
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
