#include "tools/replay/replay_run.h"

#include <algorithm>

#include "events/bend_cents.h"
#include "tools/replay/replay_rig.h"
#include "tuning/tuning.h"

namespace tembrix {

namespace {

// The next clock value (ms after the start) at which a pass can do anything: a message arrives,
// a retune step falls due, a patch is to be broadcast, or the run ends. Later passes are skipped
// up to it.
uint32_t nextPassTime(uint32_t t, const Performance& performance, std::size_t next, const TembrixDlgCore& core) {
    int64_t at = performance.endMs;
    if (next < performance.messages.size()) at = std::min<int64_t>(at, performance.messages[next].atMs);
    if (const std::optional<uint32_t> due = core.workDueFrom(ReplayRig::kT0 + t + 1))
        at = std::min<int64_t>(at, static_cast<int64_t>(*due) - ReplayRig::kT0);
    return static_cast<uint32_t>(std::max<int64_t>(at, int64_t{t} + 1));
}

// What the synth received in the pass at t, into sent when kept; the synth keeps nothing, so a
// long run does not pile up every message it sent.
void takeSent(ReplayRig& rig, uint32_t t, std::vector<SentMessage>* sent) {
    if (sent == nullptr) {
        rig.synth().clear();
        return;
    }
    std::vector<std::vector<uint8_t>> messages = rig.synth().received();
    if (messages.empty()) return;
    rig.synth().clear();
    for (auto& bytes : messages) sent->push_back({t, std::move(bytes)});
}

void watchRetunes(ReplayRig& rig, std::vector<RetuneRow>& rows) {
    TuningEngine& engine = rig.core().engine();
    engine.onPlanned = [&rig, &rows, &engine](const Tuning& chosen, const RetuneQueue& queue) {
        RetuneRow& row = rows.emplace_back();
        row.atMs = rig.time();
        row.tuningFile = chosen.name() != nullptr ? chosen.name() : "";
        row.key = chosen.key();
        row.bendRangeSemitones = rig.core().settings().bendRangeSemitones;
        for (int p = 0; p < kPitchClasses; ++p) {
            row.sounding[static_cast<std::size_t>(p)] = engine.liveState.vols[p] > 0;
            row.targetBend14[static_cast<std::size_t>(p)] = bend14OfEngineBend(queue.bends[p], row.bendRangeSemitones);
            row.fromBend14[static_cast<std::size_t>(p)] =
                bend14OfEngineBend(engine.liveState.bends[p], row.bendRangeSemitones);
        }
    };
}

}  // namespace

int runReplay(const Performance& performance, const ReplayRequest& request, ReplayResult& result, std::string& error) {
    result = ReplayResult{};
    ReplayHost host;
    ReplayRig rig(host);
    rig.configure(request.tuningFiles, request.settings);
    if (request.keepRetunes) watchRetunes(rig, result.retunes);
    TembrixDlgCore& core = rig.core();
    core.setKeepsTakes(false);
    for (RecordingSink* sink : request.sinks) core.recorder().feed().addSink(sink);
    if (!rig.begin(error)) {
        for (RecordingSink* sink : request.sinks) core.recorder().feed().removeSink(sink);
        return -1;
    }
    result.warnings = core.tuningProblems().warnings;

    std::vector<SentMessage>* sent = request.keepSent ? &result.sent : nullptr;
    const auto& messages = performance.messages;
    std::size_t next = 0;
    for (uint32_t t = 0;; t = nextPassTime(t, performance, next, core)) {
        rig.setTime(t);
        for (; next < messages.size() && messages[next].atMs == t; ++next) {
            if (!rig.play(messages[next].bytes)) {
                error = "the virtual MIDI input closed at " + std::to_string(t) + " ms";
                return -1;
            }
        }
        if (!rig.awaitDelivery()) {
            error = "the MIDI input did not deliver the messages at " + std::to_string(t) + " ms";
            return -1;
        }
        if (request.beforePass) request.beforePass(t);
        core.relayPassAt(ReplayRig::kT0 + t);
        takeSent(rig, t, sent);
        if (request.progress) request.progress(t, performance.endMs);
        if (t >= performance.endMs) break;
    }
    rig.stop();
    takeSent(rig, performance.endMs, sent);  // notes ended by the stop
    core.engine().onPlanned = nullptr;
    for (RecordingSink* sink : request.sinks) core.recorder().feed().removeSink(sink);
    return 0;
}

}  // namespace tembrix
