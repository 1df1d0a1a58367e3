#pragma once

#include <string>
#include <vector>

#include "events/mev_anch.h"
#include "tools/replay/replay_run.h"

namespace tembrix {

// Each writes its file whole or not at all (a temporary file renamed over it): 0, or -1 with
// error naming the file.
int writeHexRecording(const std::string& path, MevAnch& recording, std::string& error);
int writeMidRecording(const std::string& path, const MevAnch& recording, std::string& error);

// 0 when the built-in synth can render (a soundfont is installed); -1 with error otherwise.
int wavAvailable(std::string& error);
// What was sent, rendered through the built-in synth at gainPercent (the synth_gain setting)
// from time 0 to seconds after the end.
int writeWavRendering(const std::string& path, const std::vector<SentMessage>& sent, uint32_t endMs,
                      int32_t gainPercent, std::string& error);

}  // namespace tembrix
