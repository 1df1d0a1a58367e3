#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "plugin/lv2/control_ports.h"
#include "plugin/lv2/tuning_set.h"
#include "relay/core/cycle_passes.h"
#include "relay/core/relay.h"
#include "relay/core/relay_sink.h"
#include "rt/nonblocking.h"
#include "rt/spsc_ring.h"

namespace tembrix::lv2 {

// The URIDs the plugin speaks in, mapped once at instantiation.
struct Urids {
    explicit Urids(LV2_URID_Map& map);
    LV2_URID atomPath, atomString, atomInt, midiEvent;
    LV2_URID patchSet, patchGet, patchProperty, patchValue;
    LV2_URID tuningFolder, tuningFiles;
    LV2_URID settings[kControlCount];  // the controls' state keys
};

// One instance of the plugin: the relay driven by the host's run() calls, as the JACK cycle
// drives it (CyclePasses: the same clock, the same passes), its sends written into the output
// sequence at their frames. It keeps no recording and no take.
//
// Threads, as LV2 has them: the constructor, activate, deactivate, restore and the destructor
// come on the host's instantiation threads, never beside another call of the instance; run() and
// workResponse() on the real-time thread, which owns the relay from activate to deactivate;
// work() on the host's worker thread; save() on any non-real-time thread, also while run() or
// work() runs. run() and workResponse() are real-time safe: no heap, no lock, no file, no wait
// (the relay's events come from the block pools, whose service thread this starts). A tuning
// choice goes from run() to the worker through a lock-free ring; the worker loads it and hands
// the loaded set back through the host, and run() swaps it in at the start of its next cycle (a
// millisecond boundary) and hands the old one back to the worker to free. save() reads what the
// worker and the real-time thread publish for it: a choice under a lock that only save, work and
// restore take, the settings in atomics.
class RelayPlugin final : private RelaySink {
public:
    // None when the host offers no urid:map, or no sample rate.
    static std::unique_ptr<RelayPlugin> make(double sampleRate, const char* bundlePath,
                                             const LV2_Feature* const* features);
    ~RelayPlugin();
    RelayPlugin(const RelayPlugin&) = delete;
    RelayPlugin& operator=(const RelayPlugin&) = delete;

    void connect(uint32_t port, void* data);
    void activate();
    void run(uint32_t frames) TEMBRIX_NONBLOCKING;
    void deactivate();

    LV2_Worker_Status work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle, uint32_t size,
                           const void* data);
    LV2_Worker_Status workResponse(uint32_t size, const void* body) TEMBRIX_NONBLOCKING;
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle, const LV2_Feature* const* features);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                             const LV2_Feature* const* features);

    // The relay clock's reading at the first frame after activation.
    static constexpr uint32_t kT0 = 0;

private:
    static constexpr std::size_t kFolderBytes = 4096;
    static constexpr std::size_t kFilesBytes = 8192;
    // A tuning choice from run() to the worker; generation tells a stale answer from the
    // latest.
    struct LoadRequest {
        uint32_t generation;
        int32_t bendRangeSemitones;
        char folder[kFolderBytes];
        char files[kFilesBytes];
    };
    // What run() asks of the worker: load the latest request, or free a set.
    struct WorkMessage {
        enum Kind : uint32_t { kLoad, kFree } kind;
        TuningSet* set;
    };

    RelayPlugin(uint32_t rate, const std::filesystem::path& bundle, LV2_URID_Map& map, const LV2_Log_Log* log,
                const LV2_Worker_Schedule* schedule);

    bool send(const MevBase& message, uint32_t ms, uint32_t offset) override;

    // --- The real-time thread ---
    void takeControls();
    void readInput(uint32_t frames);
    void takePatchMessage(const LV2_Atom_Object& object);
    void askForChoice(const char* folder, std::size_t folderSize, const char* files, std::size_t filesSize);
    void applyPendingSet();
    void retire(TuningSet* set);
    void flushRetired();
    void publishSettings();
    bool room(std::size_t bytes) const;
    void writeParameter(LV2_URID property, LV2_URID type, const char* text);

    // --- Off it ---
    void takeLoadedSet(std::unique_ptr<TuningSet> set);
    void setChoiceText(const TuningChoice& choice);

    const uint32_t rate_;
    const TuningChoice defaultChoice_;  // the shipped folder, "just5.tux" chosen
    LV2_URID_Map& map_;
    const LV2_Worker_Schedule* schedule_;
    Urids urids_;
    LV2_Atom_Forge forge_{};

    Relay relay_;
    CyclePasses passes_;
    bool active_ = false;
    uint64_t frames_ = 0;  // given since activation

    // The ports.
    const LV2_Atom_Sequence* in_ = nullptr;
    LV2_Atom_Sequence* out_ = nullptr;
    const float* controls_[kControlCount] = {};

    // The real-time thread's (the instantiation threads' while it runs nothing).
    int32_t seen_[kControlCount];  // each control's value as last taken; INT32_MIN before the first
    midisys::CycleEvent inputs_[CyclePasses::kMaxCycleInputs];
    alignas(8) uint8_t object_[2 * (kFolderBytes + kFilesBytes)];  // a parameter message, aligned
    std::size_t inputCount_ = 0;
    bool writing_ = false;  // the output sequence is open
    LV2_Atom_Forge_Frame sequence_{};
    uint32_t lastTime_ = 0;         // the latest frame written in this cycle
    bool notify_ = true;            // tell the host the tuning choice (patch:Set) in the next cycle
    LoadRequest choice_{};          // the choice in effect or asked for last
    uint32_t asked_ = 0;            // its generation
    TuningSet* pending_ = nullptr;  // loaded, to be swapped in
    static constexpr std::size_t kRetiredMax = 16;
    TuningSet* retired_[kRetiredMax] = {};  // to go to the worker to be freed
    std::size_t retiredCount_ = 0;
    TuningList held_;  // the tunings while the relay is not active (activate swaps them in)

    // Between the threads.
    rt::SpscRing<LoadRequest> requests_{4};        // run() -> work()
    std::atomic<int32_t> applied_[kControlCount];  // the relay's settings after the last cycle, for save()
    std::mutex recordMutex_;                       // save, work and restore
    TuningChoice recorded_;                        // the choice last loaded or being loaded
};

}  // namespace tembrix::lv2
