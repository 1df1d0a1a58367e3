#include "tools/replay/replay_run.h"

#include <algorithm>

#include "events/bend_cents.h"
#include "events/mev_base.h"
#include "log/debug_log.h"
#include "midi/input_message.h"
#include "midi/midi_io.h"
#include "platform/midi_services/message_shape.h"
#include "relay/core/relay.h"
#include "relay/core/relay_sink.h"
#include "tuning/tuning.h"
#include "tuning/tuning_list.h"

namespace tembrix {

namespace {

// What the relay sends, kept with its time after the start when asked for; the synth of a
// replay keeps nothing else, so a long run does not pile up every message it sent.
class SentMessages final : public RelaySink {
public:
    SentMessages(std::vector<SentMessage>* kept, const ReplayRequest& request) : kept_(kept), request_(request) {}
    bool send(const MevBase& message, uint32_t ms, uint32_t) override {
        if (message.byteCount() <= 0 || !message.bytes) return true;
        const unsigned char* bytes = message.bytes.get();
        const auto n = static_cast<std::size_t>(message.byteCount());
        if (request_.onSent) request_.onSent(ms - kReplayT0, bytes, n);
        if (kept_ != nullptr) kept_->push_back({ms - kReplayT0, std::vector<uint8_t>(bytes, bytes + n)});
        return true;
    }

private:
    std::vector<SentMessage>* kept_;
    const ReplayRequest& request_;
};

// The next clock value (ms after the start) at which a pass can do anything: a message arrives,
// a retune step falls due, a patch is to be broadcast, or the run ends. Later passes are skipped
// up to it.
uint32_t nextPassTime(uint32_t t, const Performance& performance, std::size_t next, const Relay& relay) {
    int64_t at = performance.endMs;
    if (next < performance.messages.size()) at = std::min<int64_t>(at, performance.messages[next].atMs);
    if (const std::optional<uint32_t> due = relay.workDueFrom(kReplayT0 + t + 1))
        at = std::min<int64_t>(at, static_cast<int64_t>(*due) - kReplayT0);
    return static_cast<uint32_t>(std::max<int64_t>(at, int64_t{t} + 1));
}

// One message into the relay as the MIDI input takes it: a system exclusive message in as many
// events as the input's receive buffers cut it into, a short message checked and filtered.
void play(Relay& relay, InputStamps& stamps, const MessageBytes& message, uint32_t t) {
    const uint8_t* bytes = message.data();
    const std::size_t n = message.size();
    if (n == 0) return;
    const auto give = [&](std::unique_ptr<MevBase> e) {
        if (!e) return;
        e->delta = stamps.deltaFor(t);
        relay.input(std::move(e));
    };
    if (bytes[0] == 0xF0) {
        const auto buffer = static_cast<std::size_t>(MidiIo::kLongBufferSize);
        for (std::size_t at = 0; at < n; at += buffer) give(sysexInputEvent(bytes + at, std::min(buffer, n - at)));
        return;
    }
    if (!midisys::isWellFormedShort(bytes, n)) {
        logPrintf("GLITCH: malformed MIDI message of %zu bytes dropped (status 0x%02X).\n", n, bytes[0]);
        return;
    }
    give(shortInputEvent(bytes, n, relay.inputFilter()));
}

void watchRetunes(Relay& relay, const uint32_t& now, std::vector<RetuneRow>& rows) {
    TuningEngine& engine = relay.engine();
    engine.onPlanned = [&relay, &now, &rows, &engine](const Tuning& chosen, const RetuneQueue& queue) {
        RetuneRow& row = rows.emplace_back();
        row.atMs = now;
        row.tuningFile = chosen.name() != nullptr ? chosen.name() : "";
        row.key = chosen.key();
        row.bendRangeSemitones = relay.bendRangeToSend();
        for (int p = 0; p < kPitchClasses; ++p) {
            row.sounding[static_cast<std::size_t>(p)] = engine.liveState.vols[p] > 0;
            row.targetBend14[static_cast<std::size_t>(p)] = bend14OfEngineBend(queue.bends[p], row.bendRangeSemitones);
            row.fromBend14[static_cast<std::size_t>(p)] =
                bend14OfEngineBend(engine.liveState.bends[p], row.bendRangeSemitones);
        }
    };
}

// Every tuning file into the run, in order, as a start loads them: false with error (a line per
// file) when one did not load.
bool loadTunings(Relay& relay, const std::vector<std::string>& files, ReplayResult& result, std::string& error) {
    std::vector<std::string> failed;
    for (const std::string& name : files) {
        logPrintf("Going to load tuning file %s\n", name.c_str());
        TunFileReport report;
        if (relay.loadTuningFile(name, &report) != 0) failed.push_back(report.error);
        for (std::string& warning : report.warnings) result.warnings.push_back(std::move(warning));
    }
    if (failed.empty()) return true;
    error = failed.front();
    for (std::size_t i = 1; i < failed.size(); ++i) error += "\n" + failed[i];
    return false;
}

}  // namespace

RelaySettings relaySettingsOf(const ReplaySettings& given) {
    RelaySettings settings;
    for (const NumericSetting& setting : kNumericSettings) {
        const std::optional<int32_t>& v = given[setting.field];
        if (!v) continue;
        int32_t& value = settings.*setting.field;
        if (setting.range == SettingRange::kClamped)
            value = clampedSetting(setting, *v, value);
        else if (setting.min == 0 && setting.max == 1)  // a switch: its check box
            value = *v != 0 ? 1 : 0;
        else if (setting.range == SettingRange::kChecked && inSettingRange(setting, *v))  // a list's entry
            value = *v;
    }
    return settings;
}

int runReplay(const Performance& performance, const ReplayRequest& request, ReplayResult& result, std::string& error) {
    result = ReplayResult{};
    SentMessages sent(request.keepSent ? &result.sent : nullptr, request);
    Relay relay;
    relay.setSink(&sent);
    relay.setSettings(relaySettingsOf(request.settings));
    relay.begin(false, 0);
    if (!loadTunings(relay, request.tuningFiles, result, error)) return -1;
    for (RecordingSink* sink : request.sinks) relay.recorder().feed().addSink(sink);
    uint32_t now = 0;
    if (request.keepRetunes) watchRetunes(relay, now, result.retunes);

    InputStamps stamps;
    const auto& messages = performance.messages;
    std::size_t next = 0;
    for (now = 0;; now = nextPassTime(now, performance, next, relay)) {
        if (request.beforePass) request.beforePass(now);
        relay.beginPass(kReplayT0 + now);
        for (; next < messages.size() && messages[next].atMs == now; ++next)
            play(relay, stamps, messages[next].bytes, now);
        relay.endPass(kReplayT0 + now);
        if (request.progress) request.progress(now, performance.endMs);
        if (now >= performance.endMs) break;
    }
    relay.end(kReplayT0 + performance.endMs);  // the notes still sounding end there
    relay.engine().onPlanned = nullptr;
    for (RecordingSink* sink : request.sinks) relay.recorder().feed().removeSink(sink);
    return 0;
}

}  // namespace tembrix
