#pragma once

// A performance played through the plugin in blocks, and the same arrivals through
// tembrix-replay, as (millisecond, bytes) pairs to compare.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "plugin/lv2/control_ports.h"
#include "plugin/lv2/tests/lilv_host.h"
#include "tools/replay/performance.h"
#include "tools/replay/replay_run.h"

namespace tembrix::lv2test {

// A message that came out, at the millisecond of its frame.
struct AtMs {
    uint32_t ms;
    Bytes bytes;
    bool operator==(const AtMs&) const = default;
};

inline std::string sourceTuning(const char* name) { return std::string(TEMBRIX_SOURCE_DIR) + "/tunings/" + name; }

// The first frame of millisecond ms at rate: the first whose floor(frame * 1000 / rate) is ms.
inline uint64_t firstFrameOf(uint32_t ms, uint32_t rate) { return (uint64_t{ms} * rate + 999) / 1000; }
inline uint32_t msOfFrame(uint64_t frame, uint32_t rate) { return static_cast<uint32_t>(frame * 1000 / rate); }

// The settings given, on the plugin's control ports.
inline void setControls(PluginHost& host, const std::vector<std::pair<int32_t RelaySettings::*, int32_t>>& settings) {
    for (const auto& [field, value] : settings) {
        const lv2::ControlPortText* text = lv2::controlPortText(kNumericSettings[numericIndex(field)].key);
        if (text != nullptr) host.setControl(text->symbol, static_cast<float>(value));
    }
}

// Each message at the first frame of its millisecond, in blocks of the sizes given (taken in
// turn), up to the end of the performance: what came out, every message at its absolute frame.
inline std::vector<Timed> playInBlocks(PluginHost& host, const Performance& performance, uint32_t rate,
                                       const std::vector<uint32_t>& sizes) {
    std::vector<Timed> out;
    const uint64_t end = firstFrameOf(performance.endMs, rate);
    std::size_t next = 0;
    for (uint64_t frame = 0, turn = 0; frame < end; ++turn) {
        const uint32_t frames = sizes[turn % sizes.size()];
        std::vector<Timed> block;
        for (; next < performance.messages.size(); ++next) {
            const uint64_t at = firstFrameOf(performance.messages[next].atMs, rate);
            if (at >= frame + frames) break;
            const MessageBytes& bytes = performance.messages[next].bytes;
            block.push_back({at - frame, Bytes(bytes.data(), bytes.data() + bytes.size())});
        }
        for (Timed& sent : host.run(frames, block)) out.push_back({frame + sent.frame, std::move(sent.bytes)});
        frame += frames;
    }
    return out;
}

inline std::vector<AtMs> inMilliseconds(const std::vector<Timed>& sent, uint32_t rate, uint32_t beforeMs) {
    std::vector<AtMs> result;
    for (const Timed& m : sent) {
        const uint32_t ms = msOfFrame(m.frame, rate);
        if (ms < beforeMs) result.push_back({ms, m.bytes});
    }
    return result;
}

// What tembrix-replay sends for the same arrivals, before beforeMs (its stop lets go of the notes
// still sounding at the end, which a plugin never does).
inline std::vector<AtMs> replayed(const Performance& performance, const std::vector<std::string>& tunings,
                                  const std::vector<std::pair<int32_t RelaySettings::*, int32_t>>& settings,
                                  uint32_t beforeMs) {
    ReplayRequest request;
    request.tuningFiles = tunings;
    for (const auto& [field, value] : settings) request.settings[field] = value;
    request.keepSent = true;
    ReplayResult result;
    std::string error;
    if (runReplay(performance, request, result, error) != 0) return {};
    std::vector<AtMs> sent;
    for (SentMessage& m : result.sent)
        if (m.atMs < beforeMs) sent.push_back({m.atMs, std::move(m.bytes)});
    return sent;
}

}  // namespace tembrix::lv2test
