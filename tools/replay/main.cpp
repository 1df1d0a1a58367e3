// tembrix-replay: relays a recorded performance through the relay dialog's logic on a simulated
// clock and writes the recording, a MIDI file, audio and a retune report.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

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

void warn(const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) errPrintf("tembrix-replay: warning: %s\n", warning.c_str());
}

// A soundfont named in a settings file stands where the dialog, working in that file's folder,
// finds it.
std::string soundfontOf(const std::string& settingsFile, const std::string& soundfont) {
    const std::filesystem::path path(soundfont);
    if (soundfont.empty() || path.is_absolute()) return soundfont;
    return (std::filesystem::path(settingsFile).parent_path() / path).string();
}

// What the run needs from the options, before anything is read or run: the settings merged, the
// tuning files chosen and every output found writable, none of them one of the run's inputs. The
// tuning files are read once, by the run's start.
int prepare(const ReplayOptions& options, ReplayRequest& request, std::string& soundfont, std::string& error) {
    SettingsForReplay fromFile;
    if (!options.settingsFile.empty() && readSettingsForReplay(options.settingsFile, fromFile, error) != 0) return -1;
    TuningChoice tunings = tuningFilesToLoad(options.tunings, options.settingsFile, fromFile.tuneFiles,
                                             findShippedFiles(executableFolder()));
    std::vector<std::string> inputs = tunings.files;
    inputs.push_back(options.input);
    inputs.push_back(options.settingsFile);
    error = outputsFault(options, inputs);
    if (!error.empty()) return -1;
    if (options.report) error = streamIsInputFault(stdout, "standard output", inputs);
    if (!error.empty()) return -1;
    warn(fromFile.warnings);
    request.settings = overlay(fromFile.settings, options.settings);
    warn(tunings.warnings);
    request.tuningFiles = std::move(tunings.files);
    soundfont = soundfontOf(options.settingsFile, fromFile.soundfont);
    if (!options.outWav.empty() && wavAvailable(error, soundfont) != 0) return -1;
    request.keepRetunes = options.report;
    return 0;
}

// The run's output files, each made as the replay runs (their temporary files opened before it);
// all renamed over their targets together, or none. A MIDI file made from a MIDI INPUT keeps that
// file's timing (frame).
struct OutputFiles {
    std::unique_ptr<RecordingOutput> hex;
    std::unique_ptr<RecordingOutput> mid;
    std::unique_ptr<WavOutput> wav;
    std::string soundfont;

    int open(const ReplayOptions& options, const Performance& performance, const std::optional<SmfFrame>& frame,
             ReplayRequest& request, std::string& error) {
        if (!options.outHex.empty())
            hex = RecordingOutput::open(RecordingOutput::Kind::kHexText, options.outHex, error);
        if (!options.outHex.empty() && !hex) return -1;
        const auto setting = [&request](int32_t RelaySettings::*field) {
            return request.settings[field].value_or(RelaySettings{}.*field) != 0;
        };
        // Only a MIDI input's frame places the recording in the file (its arrivals are held: a
        // streamed input is read once, by the run).
        const uint32_t startMs = frame ? recordingStartMs(performance, setting(&RelaySettings::eatChannelPressure),
                                                          setting(&RelaySettings::pitchWheel))
                                       : 0;
        if (!options.outMid.empty())
            mid = RecordingOutput::open(RecordingOutput::Kind::kMidiFile, options.outMid, error,
                                        frame ? &*frame : nullptr, startMs);
        if (!options.outMid.empty() && !mid) return -1;
        for (RecordingOutput* output : {hex.get(), mid.get()})
            if (output != nullptr) request.sinks.push_back(output);
        if (!options.outWav.empty()) {
            wav = std::make_unique<WavOutput>();
            const int32_t gain =
                request.settings[&RelaySettings::synthGainPercent].value_or(RelaySettings{}.synthGainPercent);
            if (wav->open(options.outWav, performance.endMs, gain, soundfont, error) != 0) return -1;
            request.onSent = [this](uint32_t atMs, const uint8_t* bytes, std::size_t n) { wav->play(atMs, bytes, n); };
        }
        return 0;
    }
    int commit(std::string& error) {
        std::vector<FileReplacement*> files;
        for (RecordingOutput* output : {hex.get(), mid.get()}) {
            if (output == nullptr) continue;
            if (output->finish(error) != 0) return -1;
            files.push_back(&output->file());
        }
        if (wav) {
            if (wav->finish(error) != 0) return -1;
            files.push_back(&wav->file());
        }
        return commitTogether(files, error);
    }
};

int run(int argc, char** argv) {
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
    OutputFiles files;
    if (prepare(options, request, files.soundfont, error) != 0) return fail(error);
    Performance performance;
    std::optional<SmfFrame> frame;
    if (readPerformance(options.input, performance, error, options.outMid.empty() ? nullptr : &frame) != 0)
        return fail(error);

    if (files.open(options, performance, frame, request, error) != 0) return fail(error);
    ReplayResult result;
    {
        ProgressBar bar(performance.endMs);
        request.progress = [&bar](uint32_t nowMs, uint32_t) { bar.update(nowMs); };
        if (runReplay(performance, request, result, error) != 0) return fail(error);
    }
    // A streamed input that changed under the run: its outputs are not what the input says.
    if (error = performance.messages.streamError(); !error.empty()) return fail(error);
    warn(result.warnings);
    if (files.commit(error) != 0) return fail(error);
    if (options.report) printRetuneReport(stdout, result.retunes);
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write the report to standard output");
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever a hostile input makes of memory, the answer is a message and an exit code.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
