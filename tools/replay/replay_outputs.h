#pragma once

#include <memory>
#include <string>
#include <vector>

#include "events/hex_text_stream.h"
#include "events/mev_anch.h"
#include "events/replace_file.h"
#include "events/smf_write.h"
#include "relay/core/recording_feed.h"
#include "tools/replay/replay_run.h"

namespace tembrix {

// The recording as a file made while the replay runs, whole or not at all: written to a
// temporary file beside path as the events come and renamed over path by commit. Memory holds no
// more than the events of a pass (and a chunk of a MIDI file).
class RecordingOutput : public RecordingSink {
public:
    enum class Kind { kHexText, kMidiFile };
    ~RecordingOutput() override = default;  // a file not committed is removed

    // None, with error naming the file, when path cannot be written.
    static std::unique_ptr<RecordingOutput> open(Kind kind, const std::string& path, std::string& error);
    void take(MevBase* first, const MevBase* end) override;
    // The recording is complete: 0, or -1 with error naming the file (an older file stays).
    int commit(std::string& error);

private:
    RecordingOutput(Kind kind, std::string path) : kind_(kind), path_(std::move(path)) {}

    Kind kind_;
    std::string path_;
    FileReplacement file_;
    std::unique_ptr<HexTextStream> hex_;
    std::unique_ptr<SmfFileStream> smf_;
};

// 0 when the built-in synth can render (a soundfont is installed); -1 with error otherwise.
int wavAvailable(std::string& error);
// What was sent, rendered through the built-in synth at gainPercent (the synth_gain setting)
// from time 0 to seconds after the end.
int writeWavRendering(const std::string& path, const std::vector<SentMessage>& sent, uint32_t endMs,
                      int32_t gainPercent, std::string& error);

}  // namespace tembrix
