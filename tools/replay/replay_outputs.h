#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "events/hex_text_stream.h"
#include "events/mev_anch.h"
#include "events/replace_file.h"
#include "events/smf_write.h"
#include "platform/synth/block_render.h"
#include "platform/synth/offline_render.h"
#include "relay/core/recording_feed.h"
#include "tools/replay/replay_options.h"
#include "tools/replay/replay_run.h"

namespace tembrix {

// Before anything is read or run: empty when every output the options name (-o, --mid, --wav)
// may be written (replaceFile's rules: a regular file, a link to one or a free name, in a folder
// where a file may be made), none is one of the run's inputs (the recording, the settings file,
// the tuning files) and no two name the same file; else the first error, as "path: cannot
// write: why".
std::string outputsFault(const ReplayOptions& options, const std::vector<std::string>& inputs);

// The recording as a file made while the replay runs, whole or not at all: written to a
// temporary file beside path as the events come, and renamed over path with the run's other
// outputs once all of them are written (commitTogether). Memory holds no more than the events
// of a pass (and a chunk of a MIDI file).
class RecordingOutput : public RecordingSink {
public:
    enum class Kind { kHexText, kMidiFile };
    ~RecordingOutput() override = default;  // a file not committed is removed

    // None, with error naming the file and why, when path cannot be written. A MIDI file is
    // written at one tick per millisecond (SmfFileStream); given the frame of the MIDI file the
    // replay reads (with at least one track), in that file's own timing instead (SmfFramedStream),
    // the recording's time 0 standing at startMs of the file (recordingStartMs).
    static std::unique_ptr<RecordingOutput> open(Kind kind, const std::string& path, std::string& error,
                                                 const SmfFrame* frame = nullptr, int64_t startMs = 0);
    void take(MevBase* first, const MevBase* end) override;
    // The recording is complete: the stream's end is written (a MIDI file's track length). 0, or
    // -1 with error naming the file; then file() is to be committed.
    int finish(std::string& error);
    FileReplacement& file() { return file_; }
    // finish, then the rename alone: 0, or -1 with error naming the file (an older file stays).
    int commit(std::string& error);

private:
    explicit RecordingOutput(std::string path) : path_(std::move(path)) {}

    std::string path_;
    FileReplacement file_;
    std::unique_ptr<HexTextStream> hex_;
    std::unique_ptr<SmfFileStream> smf_;
    std::unique_ptr<SmfFramedStream> framed_;
};

// 0 when the built-in synth can render (soundfont, the settings' soundfont setting, or a General
// MIDI soundfont installed); -1 with error otherwise.
int wavAvailable(std::string& error, const std::string& soundfont = "");
// What the replay sends, rendered through the built-in synth as it is sent and written to a WAV
// file a block at a time (a temporary file beside the target, to be committed with the others),
// from time 0 to a while after the end so that the last notes ring out: memory stays one block
// however long the performance.
class WavOutput {
public:
    // At gainPercent (the synth_gain setting) with soundfont (else an installed one), for a
    // performance that ends at endMs. 0, or -1 with error naming the file.
    int open(const std::string& path, uint32_t endMs, int32_t gainPercent, const std::string& soundfont,
             std::string& error);
    // A message sent at atMs from the start; in time order.
    void play(uint32_t atMs, const uint8_t* bytes, std::size_t n);
    // The rest rendered and the file closed: 0, or -1 with error naming the file.
    int finish(std::string& error);
    FileReplacement& file() { return wav_; }

private:
    std::string path_;
    FileReplacement wav_;
    synth::BlockRender render_;
    synth::WavWriter writer_;
    std::size_t total_ = 0;  // frames
    std::string fault_;      // the first message the synth could not play
};

}  // namespace tembrix
