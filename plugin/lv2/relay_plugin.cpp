#include "plugin/lv2/relay_plugin.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "events/mev_base.h"
#include "log/debug_log.h"
#include "plugin/lv2/host_log.h"
#include "rt/overload.h"
#include "rt/process_thread.h"
#include "rt/service.h"

namespace tembrix::lv2 {
namespace {

const void* feature(const LV2_Feature* const* features, const char* uri) {
    for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    return nullptr;
}

const NumericSetting& settingOf(std::size_t control) { return kNumericSettings[kControlSettings[control]]; }

int32_t defaultOf(std::size_t control) { return RelaySettings{}.*settingOf(control).field; }

int32_t clampToSetting(int64_t value, std::size_t control) {
    const NumericSetting& setting = settingOf(control);
    return static_cast<int32_t>(std::clamp<int64_t>(value, setting.min, setting.max));
}

// Text of at most size bytes (a state value or an atom's body, which may or may not end in a
// zero) into to, cut to fit; false when it had to be cut.
bool copyText(char* to, std::size_t capacity, const char* text, std::size_t size) {
    const std::size_t n = strnlen(text, size);
    const std::size_t kept = std::min(n, capacity - 1);
    std::memcpy(to, text, kept);
    to[kept] = '\0';
    return kept == n;
}

// A path given to the plugin through state:mapPath, and handed back: freed as the host asks.
void freeHostPath(const LV2_Feature* const* features, char* path) {
    const auto* freePath = static_cast<const LV2_State_Free_Path*>(feature(features, LV2_STATE__freePath));
    if (freePath != nullptr)
        freePath->free_path(freePath->handle, path);
    else
        std::free(path);
}

}  // namespace

Urids::Urids(LV2_URID_Map& map) {
    const auto id = [&map](const char* uri) { return map.map(map.handle, uri); };
    atomPath = id(LV2_ATOM__Path);
    atomString = id(LV2_ATOM__String);
    atomInt = id(LV2_ATOM__Int);
    midiEvent = id(LV2_MIDI__MidiEvent);
    patchSet = id(LV2_PATCH__Set);
    patchGet = id(LV2_PATCH__Get);
    patchProperty = id(LV2_PATCH__property);
    patchValue = id(LV2_PATCH__value);
    tuningFolder = id(kTuningFolderUri);
    tuningFiles = id(kTuningFilesUri);
    for (std::size_t k = 0; k < kControlCount; ++k)
        settings[k] = id((std::string(kSettingUriPrefix) + settingOf(k).key).c_str());
}

// --- Instantiation ---

std::unique_ptr<RelayPlugin> RelayPlugin::make(double sampleRate, const char* bundlePath,
                                               const LV2_Feature* const* features) {
    auto* map = static_cast<LV2_URID_Map*>(const_cast<void*>(feature(features, LV2_URID__map)));
    if (map == nullptr || !(sampleRate >= 1.0 && sampleRate < 1e7)) return nullptr;
    const auto* log = static_cast<const LV2_Log_Log*>(feature(features, LV2_LOG__log));
    const auto* schedule = static_cast<const LV2_Worker_Schedule*>(feature(features, LV2_WORKER__schedule));
    return std::unique_ptr<RelayPlugin>(new RelayPlugin(static_cast<uint32_t>(std::lround(sampleRate)),
                                                        bundlePath != nullptr ? bundlePath : "", *map, log, schedule));
}

RelayPlugin::RelayPlugin(uint32_t rate, const std::filesystem::path& bundle, LV2_URID_Map& map, const LV2_Log_Log* log,
                         const LV2_Worker_Schedule* schedule)
    : rate_(rate),
      defaultChoice_(defaultTuningChoice(bundle)),
      map_(map),
      schedule_(schedule),
      urids_(map),
      passes_(relay_) {
    addHostLog(this, log, &map);
    rt::startService();  // fills the block pools the real-time thread takes its events from
    lv2_atom_forge_init(&forge_, &map_);
    relay_.setSink(this);
    for (std::size_t k = 0; k < kControlCount; ++k) {
        seen_[k] = INT32_MIN;
        applied_[k].store(defaultOf(k), std::memory_order_relaxed);
    }
    if (schedule_ == nullptr) logPrintf("The host offers no worker: tuning choices are taken from its state only.\n");
    setChoiceText(defaultChoice_);
    takeLoadedSet(loadTuningSet(defaultChoice_, relay_.bendRangeToSend()));
}

RelayPlugin::~RelayPlugin() {
    if (active_) deactivate();
    delete pending_;
    for (std::size_t i = 0; i < retiredCount_; ++i) delete retired_[i];
    removeHostLog(this);
}

void RelayPlugin::connect(uint32_t port, void* data) {
    if (port == kMidiInPort) in_ = static_cast<const LV2_Atom_Sequence*>(data);
    if (port == kMidiOutPort) out_ = static_cast<LV2_Atom_Sequence*>(data);
    if (port >= kFirstControlPort && port < kPortCount) controls_[port - kFirstControlPort] = static_cast<float*>(data);
}

// A new run of the relay, its clock counting from the next run(): the tunings held go in, and the
// first pass broadcasts the patch.
void RelayPlugin::activate() {
    relay_.begin(false, 0);
    swapTunings(relay_.engine().tunings, held_);
    passes_.start(kT0);
    frames_ = 0;
    notify_ = true;
    active_ = true;
}

// The run ends; the notes still sounding are let go of in the recording only (the host no longer
// takes output), and the tunings are held for the next activation.
void RelayPlugin::deactivate() {
    if (!active_) return;
    writing_ = false;
    relay_.end(passes_.t0() + static_cast<uint32_t>(passes_.next()));
    applyPendingSet();
    swapTunings(relay_.engine().tunings, held_);
    active_ = false;
}

// --- The real-time thread ---

void RelayPlugin::run(uint32_t frames) TEMBRIX_NONBLOCKING {
    const rt::ProcessThreadScope mark;
    writing_ = false;
    if (out_ != nullptr) {
        const uint32_t capacity = out_->atom.size;
        lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<uint8_t*>(out_), capacity);
        writing_ = lv2_atom_forge_sequence_head(&forge_, &sequence_, 0) != 0;  // in frames
        lastTime_ = 0;
    }
    takeControls();
    readInput(frames);
    applyPendingSet();
    if (frames > 0) {
        midisys::Cycle cycle;
        cycle.firstFrame = frames_;
        cycle.frames = frames;
        cycle.sampleRate = rate_;
        cycle.inputs = inputs_;
        cycle.inputCount = inputCount_;
        passes_.process(cycle);
        frames_ += frames;
    }
    publishSettings();
    if (notify_ && writing_) {
        writeParameter(urids_.tuningFolder, urids_.atomPath, choice_.folder);
        writeParameter(urids_.tuningFiles, urids_.atomString, choice_.files);
        notify_ = false;
    }
    flushRetired();
    if (writing_) lv2_atom_forge_pop(&forge_, &sequence_);
    writing_ = false;
}

// A changed control applies from this cycle's first pass on, as a dialog change at a pass
// boundary. The value is the setting's: rounded, and held within its range.
void RelayPlugin::takeControls() {
    for (std::size_t k = 0; k < kControlCount; ++k) {
        if (controls_[k] == nullptr || !std::isfinite(*controls_[k])) continue;
        const int32_t value = clampToSetting(std::llround(std::clamp(*controls_[k], -1e9f, 1e9f)), k);
        if (value == seen_[k]) continue;
        seen_[k] = value;
        relay_.setSetting(kControlSettings[k], value);
    }
}

// The cycle's MIDI messages into inputs_, by frame; the parameter messages taken at once. The
// events are read by their bytes: a host may hand over a sequence that is only 4-byte aligned
// (jalv 1.6 does), where an event's 64-bit time cannot be read in place.
void RelayPlugin::readInput(uint32_t frames) {
    inputCount_ = 0;
    if (in_ == nullptr) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(in_);
    const uint8_t* end = bytes + sizeof(LV2_Atom) + in_->atom.size;
    uint32_t last = 0;
    for (const uint8_t* at = bytes + sizeof(LV2_Atom_Sequence); at + sizeof(LV2_Atom_Event) <= end;) {
        LV2_Atom_Event event;
        std::memcpy(&event, at, sizeof event);
        const uint8_t* body = at + sizeof event;
        if (event.body.size > static_cast<std::size_t>(end - body)) break;
        at = body + lv2_atom_pad_size(event.body.size);
        if (event.body.type == urids_.midiEvent) {
            if (inputCount_ == CyclePasses::kMaxCycleInputs) {
                rt::countOverload(rt::Overload::kInputDropped);
                continue;
            }
            // By frame, within the cycle, never going back.
            last = std::max(
                last, static_cast<uint32_t>(std::clamp<int64_t>(event.time.frames, 0, frames > 0 ? frames - 1 : 0)));
            inputs_[inputCount_++] = {last, body, event.body.size};
        } else if (lv2_atom_forge_is_object_type(&forge_, event.body.type) &&
                   sizeof(LV2_Atom) + event.body.size <= sizeof object_) {
            std::memcpy(object_, body - sizeof(LV2_Atom), sizeof(LV2_Atom) + event.body.size);
            takePatchMessage(*reinterpret_cast<const LV2_Atom_Object*>(object_));
        }
    }
}

// patch:Set of the folder or the files asks the worker for the new choice; patch:Get has the
// choice told in this cycle's output.
void RelayPlugin::takePatchMessage(const LV2_Atom_Object& object) {
    if (object.body.otype == urids_.patchGet) {
        notify_ = true;
        return;
    }
    if (object.body.otype != urids_.patchSet) return;
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get(&object, urids_.patchProperty, &property, urids_.patchValue, &value, 0);
    if (property == nullptr || value == nullptr || property->type != forge_.URID) return;
    const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
    const auto* text = reinterpret_cast<const char*>(value + 1);
    if (key == urids_.tuningFolder && (value->type == urids_.atomPath || value->type == urids_.atomString))
        askForChoice(text, value->size, choice_.files, sizeof choice_.files);
    else if (key == urids_.tuningFiles && value->type == urids_.atomString)
        askForChoice(choice_.folder, sizeof choice_.folder, text, value->size);
}

void RelayPlugin::askForChoice(const char* folder, std::size_t folderSize, const char* files, std::size_t filesSize) {
    LoadRequest& request = choice_;
    // The folder first: a files text given may be choice_'s own.
    if (folder != request.folder && !copyText(request.folder, sizeof request.folder, folder, folderSize))
        logPrintf("WARNING: the tuning folder's path is longer than %zu bytes; cut.\n", kFolderBytes - 1);
    if (files != request.files && !copyText(request.files, sizeof request.files, files, filesSize))
        logPrintf("WARNING: the tuning files' names are longer than %zu bytes; cut.\n", kFilesBytes - 1);
    request.generation = ++asked_;
    request.bendRangeSemitones = relay_.bendRangeToSend();
    notify_ = true;
    if (schedule_ == nullptr) return;  // said at instantiation
    if (!requests_.push(request)) {
        rt::countOverload(rt::Overload::kQueueFull);
        return;
    }
    const WorkMessage message{WorkMessage::kLoad, nullptr};
    if (schedule_->schedule_work(schedule_->handle, sizeof message, &message) != LV2_WORKER_SUCCESS)
        rt::countOverload(rt::Overload::kQueueFull);
}

LV2_Worker_Status RelayPlugin::workResponse(uint32_t size, const void* body) TEMBRIX_NONBLOCKING {
    TuningSet* set = nullptr;  // the response is the address of the set loaded
    if (size != sizeof(TuningSet*) || body == nullptr) return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&set, body, sizeof(TuningSet*));
    if (set->generation != asked_) {  // a later choice is on its way
        retire(set);
        return LV2_WORKER_SUCCESS;
    }
    if (pending_ != nullptr) retire(pending_);
    pending_ = set;
    return LV2_WORKER_SUCCESS;
}

// At a millisecond boundary: the loaded set becomes the relay's, the one before goes to be freed.
void RelayPlugin::applyPendingSet() {
    if (pending_ == nullptr) return;
    swapTunings(relay_.engine().tunings, pending_->tunings);
    retire(pending_);
    pending_ = nullptr;
}

void RelayPlugin::retire(TuningSet* set) {
    if (retiredCount_ == kRetiredMax) {  // the worker has stopped answering: kept, never freed
        rt::countOverload(rt::Overload::kQueueFull);
        return;
    }
    retired_[retiredCount_++] = set;
}

void RelayPlugin::flushRetired() {
    if (schedule_ == nullptr) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < retiredCount_; ++i) {
        const WorkMessage message{WorkMessage::kFree, retired_[i]};
        if (schedule_->schedule_work(schedule_->handle, sizeof message, &message) != LV2_WORKER_SUCCESS)
            retired_[kept++] = retired_[i];
    }
    retiredCount_ = kept;
}

void RelayPlugin::publishSettings() {
    const RelaySettings& settings = relay_.settings();
    for (std::size_t k = 0; k < kControlCount; ++k)
        applied_[k].store(settings.*settingOf(k).field, std::memory_order_relaxed);
}

bool RelayPlugin::room(std::size_t bytes) const { return writing_ && forge_.offset + bytes <= forge_.size; }

// Into the output sequence at the frame of its cause: no waiting, no heap. A message that does
// not fit is dropped and counted.
bool RelayPlugin::send(const MevBase& message, uint32_t, uint32_t offset) {
    if (!writing_ || !message.isA(kMidiMessage) || message.byteCount() <= 0 || !message.bytes) return false;
    const auto size = static_cast<uint32_t>(message.byteCount());
    if (!room(sizeof(LV2_Atom_Event) + lv2_atom_pad_size(size))) {
        rt::countOverload(rt::Overload::kOutputFull);
        return false;
    }
    lastTime_ = std::max(lastTime_, offset);
    lv2_atom_forge_frame_time(&forge_, lastTime_);
    lv2_atom_forge_atom(&forge_, size, urids_.midiEvent);
    lv2_atom_forge_write(&forge_, message.bytes.get(), size);
    return true;
}

// A patch:Set of one of the tuning parameters, at the cycle's latest frame.
void RelayPlugin::writeParameter(LV2_URID property, LV2_URID type, const char* text) {
    const auto length = static_cast<uint32_t>(std::strlen(text));
    // The event, the object and its two properties, the value's text with its zero.
    if (!room(sizeof(LV2_Atom_Event) + sizeof(LV2_Atom_Object) + 2 * sizeof(LV2_Atom_Property_Body) + sizeof(LV2_URID) +
              lv2_atom_pad_size(length + 1) + 8)) {
        rt::countOverload(rt::Overload::kOutputFull);
        return;
    }
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&forge_, lastTime_);
    lv2_atom_forge_object(&forge_, &object, 0, urids_.patchSet);
    lv2_atom_forge_key(&forge_, urids_.patchProperty);
    lv2_atom_forge_urid(&forge_, property);
    lv2_atom_forge_key(&forge_, urids_.patchValue);
    lv2_atom_forge_typed_string(&forge_, type, text, length);
    lv2_atom_forge_pop(&forge_, &object);
}

// --- The worker ---

LV2_Worker_Status RelayPlugin::work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                                    uint32_t size, const void* data) {
    WorkMessage message{};
    if (size != sizeof message || data == nullptr) return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&message, data, sizeof message);
    if (message.kind == WorkMessage::kFree) {
        delete message.set;
        return LV2_WORKER_SUCCESS;
    }
    auto request = std::make_unique<LoadRequest>();
    bool asked = false;
    while (requests_.pop(*request)) asked = true;  // only the latest counts
    if (!asked) return LV2_WORKER_SUCCESS;
    const TuningChoice choice{request->folder, request->files};
    {
        std::lock_guard<std::mutex> lock(recordMutex_);
        recorded_ = choice;
    }
    std::unique_ptr<TuningSet> set = loadTuningSet(choice, request->bendRangeSemitones);
    set->generation = request->generation;
    TuningSet* loaded = set.release();
    if (respond(handle, sizeof(TuningSet*), &loaded) != LV2_WORKER_SUCCESS) {  // its address
        delete loaded;
        return LV2_WORKER_ERR_NO_SPACE;
    }
    return LV2_WORKER_SUCCESS;
}

// --- State ---

LV2_State_Status RelayPlugin::save(LV2_State_Store_Function store, LV2_State_Handle handle,
                                   const LV2_Feature* const* features) {
    TuningChoice choice;
    {
        std::lock_guard<std::mutex> lock(recordMutex_);
        choice = recorded_;
    }
    const auto* mapPath = static_cast<const LV2_State_Map_Path*>(feature(features, LV2_STATE__mapPath));
    if (mapPath != nullptr && !choice.folder.empty()) {
        char* abstract = mapPath->abstract_path(mapPath->handle, choice.folder.c_str());
        if (abstract != nullptr) {
            choice.folder = abstract;
            freeHostPath(features, abstract);
        }
    }
    const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    store(handle, urids_.tuningFolder, choice.folder.c_str(), choice.folder.size() + 1, urids_.atomPath, flags);
    store(handle, urids_.tuningFiles, choice.files.c_str(), choice.files.size() + 1, urids_.atomString, flags);
    for (std::size_t k = 0; k < kControlCount; ++k) {
        const int32_t value = applied_[k].load(std::memory_order_relaxed);
        store(handle, urids_.settings[k], &value, sizeof value, urids_.atomInt, flags);
    }
    return LV2_STATE_SUCCESS;
}

// What the state holds, what it lacks at the start values: the settings at once, the tunings
// loaded here (no run() meanwhile). A control port whose value the host then changes takes over.
LV2_State_Status RelayPlugin::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                      const LV2_Feature* const* features) {
    std::size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    for (std::size_t k = 0; k < kControlCount; ++k) {
        const void* value = retrieve(handle, urids_.settings[k], &size, &type, &flags);
        int32_t v = defaultOf(k);
        if (value != nullptr && type == urids_.atomInt && size == sizeof v) {
            std::memcpy(&v, value, sizeof v);
            v = clampToSetting(v, k);
        }
        relay_.setSetting(kControlSettings[k], v);
        seen_[k] = v;
        applied_[k].store(v, std::memory_order_relaxed);
    }
    TuningChoice choice = defaultChoice_;
    const void* folder = retrieve(handle, urids_.tuningFolder, &size, &type, &flags);
    if (folder != nullptr && (type == urids_.atomPath || type == urids_.atomString)) {
        choice.folder.assign(static_cast<const char*>(folder), strnlen(static_cast<const char*>(folder), size));
        const auto* mapPath = static_cast<const LV2_State_Map_Path*>(feature(features, LV2_STATE__mapPath));
        char* absolute = mapPath != nullptr ? mapPath->absolute_path(mapPath->handle, choice.folder.c_str()) : nullptr;
        if (absolute != nullptr) {
            choice.folder = absolute;
            freeHostPath(features, absolute);
        }
    }
    const void* files = retrieve(handle, urids_.tuningFiles, &size, &type, &flags);
    if (files != nullptr && type == urids_.atomString)
        choice.files.assign(static_cast<const char*>(files), strnlen(static_cast<const char*>(files), size));
    setChoiceText(choice);
    choice_.generation = ++asked_;  // what the worker still brings is stale
    notify_ = true;
    takeLoadedSet(loadTuningSet(choice, relay_.bendRangeToSend()));
    return LV2_STATE_SUCCESS;
}

// A set loaded off the real-time thread while it runs nothing: in at once, the one before freed.
void RelayPlugin::takeLoadedSet(std::unique_ptr<TuningSet> set) {
    {
        std::lock_guard<std::mutex> lock(recordMutex_);
        recorded_ = set->choice;
    }
    delete pending_;
    pending_ = nullptr;
    swapTunings(active_ ? relay_.engine().tunings : held_, set->tunings);
}

void RelayPlugin::setChoiceText(const TuningChoice& choice) {
    if (!copyText(choice_.folder, sizeof choice_.folder, choice.folder.c_str(), choice.folder.size()))
        logPrintf("WARNING: the tuning folder's path is longer than %zu bytes; cut.\n", kFolderBytes - 1);
    if (!copyText(choice_.files, sizeof choice_.files, choice.files.c_str(), choice.files.size()))
        logPrintf("WARNING: the tuning files' names are longer than %zu bytes; cut.\n", kFilesBytes - 1);
}

}  // namespace tembrix::lv2
