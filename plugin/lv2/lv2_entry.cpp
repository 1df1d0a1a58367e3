// The plugin's face to its host: the LV2 descriptor and the extensions (worker, state), each
// handing the call to the instance (relay_plugin.h says which thread makes which call).
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include <cstring>

#include "plugin/lv2/control_ports.h"
#include "plugin/lv2/relay_plugin.h"

namespace tembrix::lv2 {
namespace {

// The handle is the pointer instantiate() released, cast back unchecked, so it must be a live,
// non-null one.
RelayPlugin& self(LV2_Handle instance) { return *static_cast<RelayPlugin*>(instance); }

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundlePath, const LV2_Feature* const* features) {
    // The host owns the instance from here until cleanup(). Null, which make() gives without
    // urid:map or for a rate outside 1 to just under 1e7, tells it that instantiation failed.
    return RelayPlugin::make(rate, bundlePath, features).release();
}

void connectPort(LV2_Handle instance, uint32_t port, void* data) { self(instance).connect(port, data); }
void activate(LV2_Handle instance) { self(instance).activate(); }
void run(LV2_Handle instance, uint32_t frames) { self(instance).run(frames); }
void deactivate(LV2_Handle instance) { self(instance).deactivate(); }
// An instance still active is deactivated by its destructor first.
void cleanup(LV2_Handle instance) { delete static_cast<RelayPlugin*>(instance); }

LV2_Worker_Status work(LV2_Handle instance, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                       uint32_t size, const void* data) {
    return self(instance).work(respond, handle, size, data);
}
LV2_Worker_Status workResponse(LV2_Handle instance, uint32_t size, const void* body) {
    return self(instance).workResponse(size, body);
}

// The unnamed argument is the host's state flags, which play no part in what is stored.
LV2_State_Status save(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                      const LV2_Feature* const* features) {
    return self(instance).save(store, handle, features);
}
LV2_State_Status restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                         const LV2_Feature* const* features) {
    return self(instance).restore(retrieve, handle, features);
}

// The null is the optional end_run: workResponse() only parks a loaded set, and the next run() or
// deactivate() swaps it in.
const LV2_Worker_Interface kWorker = {work, workResponse, nullptr};
const LV2_State_Interface kState = {save, restore};

const void* extensionData(const char* uri) {
    if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &kWorker;
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &kState;
    return nullptr;
}

// Filled by position: activate, deactivate and cleanup share one signature, so a swapped pair
// would still compile.
const LV2_Descriptor kDescriptor = {kPluginUri, instantiate, connectPort, activate,
                                    run,        deactivate,  cleanup,     extensionData};

}  // namespace
}  // namespace tembrix::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    // Hosts count up from 0 until they get null, so index 1 ends the list.
    return index == 0 ? &tembrix::lv2::kDescriptor : nullptr;
}
