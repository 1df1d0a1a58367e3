/*
 * Checks the synth as a MIDI backend, first by calling it directly and then through the device
 * layer it is registered with. The direct tests cover what it lists, which opens it refuses and
 * how a new soundfont takes effect. The last test opens the mapper, sends short and long messages,
 * and counts the callbacks that come back.
 */
#include "platform/synth/synth_backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/midi_services/midi_services.h"
#include "wait_until.h"

namespace tembrix::synth {
namespace {

using testing::waitUntil;

TEST(SynthBackend, ListsOneOutputNoInputsAndAsksToBeTheMapper) {
    SynthBackend backend;
    std::vector<std::string> inputs, outputs;
    backend.listInputs(inputs);
    backend.listOutputs(outputs);
    EXPECT_TRUE(inputs.empty());
    ASSERT_EQ(outputs, std::vector<std::string>{"Tembrix GM Synth"});
    // The result is an index into the list passed in, here the only entry.
    EXPECT_EQ(backend.mapperOutput(outputs), 0);
}

TEST(SynthBackend, RefusesAnIndexOrNameItDidNotList) {
    SynthBackend backend;
    midisys::Result error = midisys::kOk;
    // Index and name must both fit: first a wrong index with the right name, then the right index
    // with a wrong name.
    EXPECT_EQ(backend.openOutput(1, "Tembrix GM Synth", error), nullptr);
    EXPECT_EQ(error, midisys::kBadDeviceId);
    EXPECT_EQ(backend.openOutput(0, "Some Other Synth", error), nullptr);
    EXPECT_EQ(error, midisys::kBadDeviceId);
}

TEST(SynthBackend, TheSoundfontSetterReachesTheNextOpen) {
    SynthOptions options;
    options.drivers = {kSilentDriver};
    options.fallbackSoundfonts.clear();
    SynthBackend backend(options);
    midisys::Result error = midisys::kOk;
    EXPECT_EQ(backend.openOutput(0, kSynthDeviceName, error), nullptr);
    EXPECT_EQ(error, midisys::kNoSoundfont);
    // The same backend object is used again, so the open after this shows that the setter changes
    // the options it keeps.
    backend.setSoundfont("/usr/share/sounds/sf2/TimGM6mb.sf2");
    EXPECT_NE(backend.openOutput(0, kSynthDeviceName, error), nullptr);
}

// Counts the output callbacks as the device layer makes them.
struct OutCalls {
    static void callback(void*, uint32_t msg, uintptr_t instance, uintptr_t, uintptr_t) {
        // The instance value is the address given to outOpen, which leads the static callback back
        // to its counters.
        auto* self = reinterpret_cast<OutCalls*>(instance);
        if (msg == midisys::kMomOpen) ++self->opens;
        if (msg == midisys::kMomDone) ++self->dones;
        if (msg == midisys::kMomClose) ++self->closes;
    }
    std::atomic<int> opens{0}, dones{0}, closes{0};
};

TEST(SynthBackendInOurMidiServices, TheMapperPlaysTheSynthAndLongMessagesAreReportedDone) {
    SynthOptions options;
    options.drivers = {kSilentDriver};
    // Registration hands the backend over and happens once, before the loop, so both runs open the
    // same one.
    midisys::registerBackend(std::make_unique<SynthBackend>(options));
    std::string name;
    ASSERT_EQ(midisys::outDeviceName(midisys::kMapper, name), midisys::kOk);
    EXPECT_EQ(name, "Tembrix GM Synth");

    for (int run = 0; run < 2; ++run) {  // reopening works
        // Fresh counters in each run, so the counts below are per open. They must outlive the
        // handle that calls back into them.
        OutCalls calls;
        midisys::OutHandle out = nullptr;
        ASSERT_EQ(midisys::outOpen(&out, midisys::kMapper, OutCalls::callback, reinterpret_cast<uintptr_t>(&calls)),
                  midisys::kOk);
        // The status is in the lowest byte: 0x90, then key 0x3C (60), then velocity 0x64 (100).
        EXPECT_EQ(midisys::outShortMsg(out, 0x643C90), midisys::kOk);  // note-on C4, velocity 100
        EXPECT_EQ(midisys::outShortMsg(out, 0x001FE0), midisys::kOk);  // bend LSB 0x1F, MSB 0
        char gmOn[] = {'\xF0', 0x7E, 0x7F, 0x09, 0x01, '\xF7'};
        midisys::MidiHeader header;
        header.data = gmOn;
        header.bufferLength = sizeof gmOn;
        ASSERT_EQ(midisys::outPrepareHeader(out, &header, midisys::kHeaderSize), midisys::kOk);
        ASSERT_EQ(midisys::outLongMsg(out, &header, midisys::kHeaderSize), midisys::kOk);
        // The header and its bytes are on this stack frame and in use until the done callback, so
        // the wait comes before unpreparing and closing.
        EXPECT_TRUE(waitUntil([&] { return calls.dones.load() == 1; }));
        EXPECT_EQ(midisys::outUnprepareHeader(out, &header, midisys::kHeaderSize), midisys::kOk);
        EXPECT_EQ(midisys::outClose(out), midisys::kOk);
        EXPECT_EQ(calls.opens.load(), 1);
        EXPECT_EQ(calls.closes.load(), 1);
    }
}

}  // namespace
}  // namespace tembrix::synth
