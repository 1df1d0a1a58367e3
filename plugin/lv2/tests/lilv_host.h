#pragma once

// A small LV2 host for the tests, in-process on lilv: it loads the bundle from the build tree,
// instantiates the plugin with the features a host gives (urid:map, log:log, the worker), and
// runs it in blocks of frames with MIDI messages at frame offsets, reading back what comes out.
// The worker is the host's too: its jobs run between two blocks (as a host's worker thread runs
// while the audio thread is in between), or at once inside run() (as hosts do when rendering
// offline).
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tembrix::lv2test {

inline constexpr const char* kPluginUri = "urn:tembrix:relay";
inline constexpr const char* kTuningFolderUri = "urn:tembrix:relay#tuningFolder";
inline constexpr const char* kTuningFilesUri = "urn:tembrix:relay#tuningFiles";

using Bytes = std::vector<uint8_t>;

// A message at a frame: of a block (its offset) or of the whole run.
struct Timed {
    uint64_t frame = 0;
    Bytes bytes;
    bool operator==(const Timed&) const = default;
};

// Where the bundle is looked for: the build tree's lv2/, or TEMBRIX_TEST_LV2_PATH when set (an
// installation's lib/lv2).
inline std::string lv2Path() {
    const char* installed = std::getenv("TEMBRIX_TEST_LV2_PATH");
    return installed != nullptr ? installed : TEMBRIX_LV2_PATH;
}

// One lilv world with the bundle in it.
class World {
public:
    World() : world_(lilv_world_new()) {
        LilvNode* path = lilv_new_string(world_, lv2Path().c_str());
        lilv_world_set_option(world_, LILV_OPTION_LV2_PATH, path);
        lilv_node_free(path);
        lilv_world_load_all(world_);
        LilvNode* uri = lilv_new_uri(world_, kPluginUri);
        plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
        lilv_node_free(uri);
    }
    ~World() { lilv_world_free(world_); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    LilvWorld* world() const { return world_; }
    const LilvPlugin* plugin() const { return plugin_; }

private:
    LilvWorld* world_;
    const LilvPlugin* plugin_ = nullptr;
};

// URIs to URIDs and back, as a host's urid:map and urid:unmap.
class UridMap {
public:
    UridMap() {
        map_.handle = this;
        map_.map = [](LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*>(self)->id(uri); };
        unmap_.handle = this;
        unmap_.unmap = [](LV2_URID_Unmap_Handle self, LV2_URID id) { return static_cast<UridMap*>(self)->uri(id); };
    }
    LV2_URID id(const char* uri) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < uris_.size(); ++i)
            if (*uris_[i] == uri) return static_cast<LV2_URID>(i + 1);
        uris_.push_back(std::make_unique<std::string>(uri));
        return static_cast<LV2_URID>(uris_.size());
    }
    const char* uri(LV2_URID id) {
        std::lock_guard<std::mutex> lock(mutex_);
        return id >= 1 && id <= uris_.size() ? uris_[id - 1]->c_str() : nullptr;
    }
    LV2_URID_Map* map() { return &map_; }
    LV2_URID_Unmap* unmap() { return &unmap_; }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<std::string>> uris_;
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
};

enum class WorkerMode { kNone, kBetweenBlocks, kAtOnce };

// The worker's jobs and answers in place, without the heap: a real-time thread schedules them.
class SmallMessages {
public:
    bool push(const void* data, uint32_t size) {
        if (size > kBytes || count_ - first_ == kSlots) return false;
        Slot& slot = slots_[count_++ % kSlots];
        std::memcpy(slot.bytes, data, size);
        slot.size = size;
        return true;
    }
    bool pop(Bytes& out) {
        if (first_ == count_) return false;
        const Slot& slot = slots_[first_++ % kSlots];
        out.assign(slot.bytes, slot.bytes + slot.size);
        return true;
    }

private:
    static constexpr uint32_t kBytes = 64;
    static constexpr std::size_t kSlots = 256;
    struct Slot {
        uint8_t bytes[kBytes];
        uint32_t size;
    };
    Slot slots_[kSlots] = {};
    std::size_t first_ = 0, count_ = 0;
};

// The plugin instantiated and activated, its ports connected.
class PluginHost {
public:
    // misaligned: the sequences only 4-byte aligned, as some hosts (jalv 1.6) hand them over.
    PluginHost(World& world, double rate, WorkerMode worker = WorkerMode::kBetweenBlocks, bool misaligned = false)
        : world_(world), worker_(worker), shift_(misaligned ? 4 : 0), in_(kBufferBytes + 8), out_(kBufferBytes + 8) {
        log_.handle = this;
        log_.printf = &PluginHost::logPrintf;
        log_.vprintf = &PluginHost::logVprintf;
        schedule_.handle = this;
        schedule_.schedule_work = &PluginHost::scheduleWork;
        features_.push_back(&mapFeature_);
        features_.push_back(&unmapFeature_);
        features_.push_back(&logFeature_);
        if (worker_ != WorkerMode::kNone) features_.push_back(&scheduleFeature_);
        features_.push_back(nullptr);
        if (world.plugin() == nullptr) return;
        instance_ = lilv_plugin_instantiate(world.plugin(), rate, features_.data());
        if (instance_ == nullptr) return;
        workerIface_ = static_cast<const LV2_Worker_Interface*>(
            lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));
        stateIface_ =
            static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
        const uint32_t ports = lilv_plugin_get_num_ports(world.plugin());
        controls_.assign(ports, 0.0f);
        for (uint32_t i = 0; i < ports; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(world.plugin(), i);
            const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(world.plugin(), port));
            symbols_[symbol] = i;
            LilvNode* value = nullptr;
            lilv_port_get_range(world.plugin(), port, &value, nullptr, nullptr);
            if (value != nullptr) {
                controls_[i] = lilv_node_as_float(value);
                lilv_node_free(value);
            }
        }
        lilv_instance_connect_port(instance_, 0, in_.data() + shift_);
        lilv_instance_connect_port(instance_, 1, out_.data() + shift_);
        for (uint32_t i = 2; i < ports; ++i) lilv_instance_connect_port(instance_, i, &controls_[i]);
        lv2_atom_forge_init(&forge_, map_.map());
        lilv_instance_activate(instance_);
    }
    ~PluginHost() {
        if (instance_ == nullptr) return;
        lilv_instance_deactivate(instance_);
        runWorker();  // what the worker still holds (sets to free)
        lilv_instance_free(instance_);
    }
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    bool ok() const { return instance_ != nullptr && workerIface_ != nullptr && stateIface_ != nullptr; }
    LilvInstance* instance() const { return instance_; }
    UridMap& urids() { return map_; }
    const LV2_Feature* const* features() const { return features_.data(); }

    // A control port by its symbol, as a host's generic controls set it.
    bool setControl(const std::string& symbol, float value) {
        const auto at = symbols_.find(symbol);
        if (at == symbols_.end() || at->second < 2) return false;
        controls_[at->second] = value;
        return true;
    }
    float control(const std::string& symbol) const { return controls_[symbols_.at(symbol)]; }
    const std::map<std::string, uint32_t>& symbols() const { return symbols_; }

    // A patch:Set of a tuning parameter, sent with the next block.
    void setParameter(const char* property, const std::string& value, bool isPath) {
        PatchSet set;
        set.property = property;
        set.value = value;
        set.isPath = isPath;
        patches_.push_back(set);
    }
    void getParameters() { getParameters_ = true; }

    // One block: the messages (their offsets in the block), the MIDI that came out and, in
    // parameters, the patch:Set messages the plugin sent (property URI, value).
    std::vector<Timed> run(uint32_t frames, const std::vector<Timed>& messages = {}) {
        prepare(messages);
        lilv_instance_run(instance_, frames);
        return collect();
    }
    // run() in its three steps, for a test that watches the plugin's run() alone: the input
    // sequence and the output's room, the plugin's run(), what came out (and the worker).
    void prepare(const std::vector<Timed>& messages) {
        writeInput(messages);
        LV2_Atom chunk{static_cast<uint32_t>(kBufferBytes - sizeof(LV2_Atom)), map_.id(LV2_ATOM__Chunk)};
        std::memcpy(out_.data() + shift_, &chunk, sizeof chunk);
    }
    std::vector<Timed> collect() {
        // Read from an aligned copy: the test's own reading never stands on a misaligned event.
        std::memcpy(aligned_.data(), out_.data() + shift_, kBufferBytes);
        LV2_Atom_Sequence* out = reinterpret_cast<LV2_Atom_Sequence*>(aligned_.data());
        std::vector<Timed> sent;
        const LV2_URID midi = map_.id(LV2_MIDI__MidiEvent);
        LV2_ATOM_SEQUENCE_FOREACH(out, event) {
            const auto* body = reinterpret_cast<const uint8_t*>(&event->body + 1);
            if (event->body.type == midi) {
                sent.push_back({static_cast<uint64_t>(event->time.frames), Bytes(body, body + event->body.size)});
            } else if (lv2_atom_forge_is_object_type(&forge_, event->body.type)) {
                readParameter(*reinterpret_cast<const LV2_Atom_Object*>(&event->body));
            }
        }
        if (worker_ == WorkerMode::kBetweenBlocks) runWorker();
        return sent;
    }

    // The jobs scheduled so far, then their answers to the plugin (as after a block).
    void runWorker() {
        Bytes job;
        while (jobs_.pop(job)) doWork(job);
        deliverResponses();
    }

    // What the plugin told of its parameters last (patch:Set), by property URI.
    std::map<std::string, std::string> parameters;
    // Whether a line of the host's log holds part (the plugin may log from any of its threads).
    bool logged(const std::string& part) {
        std::lock_guard<std::mutex> lock(logMutex_);
        for (const std::string& line : logLines_)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    // The state as a host saves it in a session: the plugin's own and the control ports' values.
    std::string saveState(const std::string& folder) {
        LilvState* state = lilv_state_new_from_instance(world_.plugin(), instance_, map_.map(), nullptr, nullptr,
                                                        nullptr, folder.c_str(), &PluginHost::portValue, this,
                                                        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_.data());
        if (state == nullptr) return "";
        char* text =
            lilv_state_to_string(world_.world(), map_.map(), map_.unmap(), state, "urn:tembrix:test-state", nullptr);
        std::string result = text != nullptr ? text : "";
        lilv_free(text);
        lilv_state_free(state);
        return result;
    }
    // Restores a saved state: the ports' values and the plugin's own (between two blocks).
    bool restoreState(const std::string& text) {
        LilvState* state = lilv_state_new_from_string(world_.world(), map_.map(), text.c_str());
        if (state == nullptr) return false;
        lilv_instance_deactivate(instance_);
        lilv_state_restore(state, instance_, &PluginHost::setPortValue, this, 0, features_.data());
        lilv_instance_activate(instance_);
        lilv_state_free(state);
        return true;
    }

private:
    static constexpr std::size_t kBufferBytes = 1 << 17;

    struct PatchSet {
        const char* property = nullptr;
        std::string value;
        bool isPath = false;
    };

    void writeInput(const std::vector<Timed>& messages) {
        lv2_atom_forge_set_buffer(&forge_, aligned_.data(), kBufferBytes);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(&forge_, &sequence, 0);
        for (const PatchSet& set : patches_) {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time(&forge_, 0);
            lv2_atom_forge_object(&forge_, &object, 0, map_.id(LV2_PATCH__Set));
            lv2_atom_forge_key(&forge_, map_.id(LV2_PATCH__property));
            lv2_atom_forge_urid(&forge_, map_.id(set.property));
            lv2_atom_forge_key(&forge_, map_.id(LV2_PATCH__value));
            if (set.isPath)
                lv2_atom_forge_path(&forge_, set.value.c_str(), static_cast<uint32_t>(set.value.size()));
            else
                lv2_atom_forge_string(&forge_, set.value.c_str(), static_cast<uint32_t>(set.value.size()));
            lv2_atom_forge_pop(&forge_, &object);
        }
        patches_.clear();
        if (getParameters_) {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time(&forge_, 0);
            lv2_atom_forge_object(&forge_, &object, 0, map_.id(LV2_PATCH__Get));
            lv2_atom_forge_pop(&forge_, &object);
            getParameters_ = false;
        }
        const LV2_URID midi = map_.id(LV2_MIDI__MidiEvent);
        for (const Timed& m : messages) {
            lv2_atom_forge_frame_time(&forge_, static_cast<int64_t>(m.frame));
            lv2_atom_forge_atom(&forge_, static_cast<uint32_t>(m.bytes.size()), midi);
            lv2_atom_forge_write(&forge_, m.bytes.data(), static_cast<uint32_t>(m.bytes.size()));
        }
        lv2_atom_forge_pop(&forge_, &sequence);
        std::memcpy(in_.data() + shift_, aligned_.data(), kBufferBytes);
    }

    void readParameter(const LV2_Atom_Object& object) {
        if (object.body.otype != map_.id(LV2_PATCH__Set)) return;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get(&object, map_.id(LV2_PATCH__property), &property, map_.id(LV2_PATCH__value), &value, 0);
        if (property == nullptr || value == nullptr) return;
        const char* uri = map_.uri(reinterpret_cast<const LV2_Atom_URID*>(property)->body);
        parameters[uri != nullptr ? uri : "?"] = reinterpret_cast<const char*>(value + 1);
    }

    void doWork(const Bytes& job) {
        workerIface_->work(
            lilv_instance_get_handle(instance_),
            [](LV2_Worker_Respond_Handle self, uint32_t size, const void* data) {
                auto* host = static_cast<PluginHost*>(self);
                if (!host->responses_.push(data, size)) return LV2_WORKER_ERR_NO_SPACE;
                if (host->worker_ == WorkerMode::kAtOnce) host->deliverResponses();
                return LV2_WORKER_SUCCESS;
            },
            this, static_cast<uint32_t>(job.size()), job.data());
    }
    void deliverResponses() {
        Bytes response;
        while (responses_.pop(response)) {
            workerIface_->work_response(lilv_instance_get_handle(instance_), static_cast<uint32_t>(response.size()),
                                        response.data());
        }
    }

    static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle self, uint32_t size, const void* data) {
        auto* host = static_cast<PluginHost*>(self);
        if (host->worker_ == WorkerMode::kAtOnce) {
            const auto* bytes = static_cast<const uint8_t*>(data);
            host->doWork(Bytes(bytes, bytes + size));
            return LV2_WORKER_SUCCESS;
        }
        return host->jobs_.push(data, size) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
    }
    static int logVprintf(LV2_Log_Handle self, LV2_URID, const char* format, va_list args) {
        char line[2048];
        const int n = std::vsnprintf(line, sizeof line, format, args);
        auto* host = static_cast<PluginHost*>(self);
        std::lock_guard<std::mutex> lock(host->logMutex_);
        host->logLines_.emplace_back(line);
        return n;
    }
    static int logPrintf(LV2_Log_Handle self, LV2_URID type, const char* format, ...) {
        va_list args;
        va_start(args, format);
        const int n = logVprintf(self, type, format, args);
        va_end(args);
        return n;
    }
    static const void* portValue(const char* symbol, void* self, uint32_t* size, uint32_t* type) {
        auto* host = static_cast<PluginHost*>(self);
        *size = sizeof(float);
        *type = host->map_.id(LV2_ATOM__Float);
        return &host->controls_[host->symbols_.at(symbol)];
    }
    static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
        auto* host = static_cast<PluginHost*>(self);
        if (size != sizeof(float) || type != host->map_.id(LV2_ATOM__Float)) return;
        std::memcpy(&host->controls_[host->symbols_.at(symbol)], value, sizeof(float));
    }

    World& world_;
    WorkerMode worker_;
    UridMap map_;
    LV2_Log_Log log_{};
    LV2_Worker_Schedule schedule_{};
    LV2_Feature mapFeature_{LV2_URID__map, map_.map()};
    LV2_Feature unmapFeature_{LV2_URID__unmap, map_.unmap()};
    LV2_Feature logFeature_{LV2_LOG__log, &log_};
    LV2_Feature scheduleFeature_{LV2_WORKER__schedule, &schedule_};
    std::vector<const LV2_Feature*> features_;
    LilvInstance* instance_ = nullptr;
    const LV2_Worker_Interface* workerIface_ = nullptr;
    const LV2_State_Interface* stateIface_ = nullptr;
    std::vector<float> controls_;
    std::map<std::string, uint32_t> symbols_;
    std::size_t shift_;  // of the sequences from their buffers' (16-byte aligned) starts
    std::vector<uint8_t> in_;
    std::vector<uint8_t> out_;
    std::vector<uint8_t> aligned_ = std::vector<uint8_t>(kBufferBytes);  // where the test forges and reads
    LV2_Atom_Forge forge_{};
    std::vector<PatchSet> patches_;
    bool getParameters_ = false;
    SmallMessages jobs_;
    SmallMessages responses_;
    std::mutex logMutex_;
    std::vector<std::string> logLines_;  // guarded by logMutex_
};

}  // namespace tembrix::lv2test
