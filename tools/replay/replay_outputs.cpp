#include "tools/replay/replay_outputs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "events/hex_event_file.h"
#include "events/replace_file.h"
#include "events/smf_write.h"
#include "platform/synth/offline_render.h"

namespace tembrix {

namespace {

constexpr double kReleaseSeconds = 2.0;  // rendered after the end, so the last notes ring out

// The outputs named, in the order they are written.
std::vector<const std::string*> namedOutputs(const ReplayOptions& options) {
    std::vector<const std::string*> names;
    for (const std::string* name : {&options.outHex, &options.outMid, &options.outWav})
        if (!name->empty()) names.push_back(name);
    return names;
}

// Two names of one existing file (a link and its file, "a.hp" and "./a.hp").
bool sameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat x{}, y{};
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

int renderWav(const std::vector<SentMessage>& sent, uint32_t endMs, synth::RenderedAudio& audio, std::string& why) {
    std::vector<synth::TimedMidi> messages;
    messages.reserve(sent.size());
    for (const SentMessage& m : sent) messages.push_back({m.atMs, m.bytes});
    return synth::renderOffline(messages, endMs / 1000.0 + kReleaseSeconds, synth::SynthOptions{}, audio, why) ==
                   midisys::kOk
               ? 0
               : -1;
}

// The WAV writer's reason without the temporary file's name, which means nothing to the user.
std::string withoutName(const std::string& why, const std::string& name) {
    const std::string prefix = "cannot write " + name + ": ";
    if (why.rfind(prefix, 0) == 0) return why.substr(prefix.size());
    return why.find(name) == std::string::npos ? why : "the WAV writer failed";
}

}  // namespace

std::string outputsFault(const ReplayOptions& options) {
    const std::vector<const std::string*> names = namedOutputs(options);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (std::string fault = outputFault(*names[i]); !fault.empty()) return fault;
        for (std::size_t j = 0; j < i; ++j)
            if (sameFile(*names[i], *names[j])) return *names[i] + ": cannot write: named for two outputs";
    }
    return "";
}

int writeReplayOutputs(const ReplayOptions& options, ReplayResult& result, uint32_t endMs, std::string& error) {
    FileReplacement hex, mid, wav;
    std::vector<FileReplacement*> outputs;
    MevAnch& recording = *result.recording;
    if (!options.outHex.empty()) {
        std::FILE* stream = hex.begin(options.outHex.c_str(), error);
        if (stream == nullptr) return -1;
        errno = 0;
        if (HexEventFile("", &recording).writeTo(stream) != 0) {
            error = options.outHex + ": cannot write: " + (errno != 0 ? std::strerror(errno) : "the write failed");
            return -1;
        }
        outputs.push_back(&hex);
    }
    if (!options.outMid.empty()) {
        std::FILE* stream = mid.begin(options.outMid.c_str(), error);
        if (stream == nullptr) return -1;
        const std::vector<unsigned char> bytes = smfBytes(recording);
        std::fwrite(bytes.data(), 1, bytes.size(), stream);  // a failure shows at the commit
        outputs.push_back(&mid);
    }
    if (!options.outWav.empty()) {
        synth::RenderedAudio audio;
        std::string why;
        if (renderWav(result.sent, endMs, audio, why) != 0) {
            error = options.outWav + ": cannot render: " + why;
            return -1;
        }
        if (wav.begin(options.outWav.c_str(), error) == nullptr) return -1;
        if (synth::writeWav(wav.temporaryPath(), audio, why) != midisys::kOk) {
            error = options.outWav + ": cannot write: " + withoutName(why, wav.temporaryPath());
            return -1;
        }
        outputs.push_back(&wav);
    }
    return commitTogether(outputs, error);
}

int wavAvailable(std::string& error) {
    if (!synth::findSoundfont(synth::SynthOptions{}).empty()) return 0;
    error = "--wav: no General MIDI soundfont is installed for the built-in synth";
    return -1;
}

}  // namespace tembrix
