// tembrix-replay: relays a recorded performance through the relay dialog's logic on a simulated
// clock and writes the recording, a MIDI file, audio and a retune report.
#include <cstdio>
#include <memory>
#include <string>

#include "log/debug_log.h"
#include "relay/core/work_folder.h"
#include "tools/replay/performance.h"
#include "tools/replay/progress_bar.h"
#include "tools/replay/replay_options.h"
#include "tools/replay/replay_outputs.h"
#include "tools/replay/replay_run.h"
#include "tools/replay/retune_report.h"
#include "tools/replay/tuning_files.h"

namespace {

using namespace tembrix;

constexpr int kUsageError = 2;
constexpr int kFailed = 1;

int fail(const std::string& error, int code = kFailed) {
    errPrintf("tembrix-replay: %s\n", error.c_str());
    return code;
}

// What the run needs from the options: the tuning files checked, the settings merged.
int prepare(const ReplayOptions& options, ReplayRequest& request, std::string& error) {
    ReplaySettings fromFile;
    if (!options.settingsFile.empty() && readReplaySettings(options.settingsFile, fromFile, error) != 0) return -1;
    request.settings = overlay(fromFile, options.settings);
    request.tuningFiles = tuningFilesToLoad(options.tunings, findShippedFiles(executableFolder()));
    for (const std::string& file : request.tuningFiles)
        if (checkTuningFile(file, error) != 0) return -1;
    if (!options.outWav.empty() && wavAvailable(error) != 0) return -1;
    request.keepSent = !options.outWav.empty();
    request.keepRetunes = options.report;
    return 0;
}

// The recording's files, made as the replay runs; their temporary files are opened before it.
struct RecordingFiles {
    std::unique_ptr<RecordingOutput> hex;
    std::unique_ptr<RecordingOutput> mid;

    int open(const ReplayOptions& options, ReplayRequest& request, std::string& error) {
        if (!options.outHex.empty() &&
            !(hex = RecordingOutput::open(RecordingOutput::Kind::kHexText, options.outHex, error)))
            return -1;
        if (!options.outMid.empty() &&
            !(mid = RecordingOutput::open(RecordingOutput::Kind::kMidiFile, options.outMid, error)))
            return -1;
        for (RecordingOutput* output : {hex.get(), mid.get()})
            if (output != nullptr) request.sinks.push_back(output);
        return 0;
    }
    int commit(std::string& error) {
        for (RecordingOutput* output : {hex.get(), mid.get()})
            if (output != nullptr && output->commit(error) != 0) return -1;
        return 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    ReplayOptions options;
    std::string error;
    if (parseReplayOptions(argc, argv, options, error) != 0)
        return fail(error + " (see tembrix-replay --help)", kUsageError);
    if (options.help) {
        std::fputs(kReplayUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tembrix-replay %s\n", TEMBRIX_VERSION);
        return 0;
    }

    ReplayRequest request;
    if (prepare(options, request, error) != 0) return fail(error);
    MevAnch list;
    Performance performance;
    if (readInputFile(options.input, list, error) != 0) return fail(error);
    if (performanceOf(list, performance, error) != 0) return fail(options.input + ": " + error);

    RecordingFiles files;
    if (files.open(options, request, error) != 0) return fail(error);
    ReplayResult result;
    {
        ProgressBar bar(performance.endMs);
        request.progress = [&bar](uint32_t nowMs, uint32_t) { bar.update(nowMs); };
        if (runReplay(performance, request, result, error) != 0) return fail(error);
    }
    if (files.commit(error) != 0) return fail(error);
    const int32_t gain = request.settings[&RelaySettings::synthGainPercent].value_or(RelaySettings{}.synthGainPercent);
    if (!options.outWav.empty() &&
        writeWavRendering(options.outWav, result.sent, performance.endMs, gain, error) != 0)
        return fail(error);
    if (options.report) printRetuneReport(stdout, result.retunes);
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write the report to standard output");
}
