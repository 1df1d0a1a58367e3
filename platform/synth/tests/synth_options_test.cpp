/*
 * Pins the order in which driversToTry offers audio drivers: with its second argument true, a
 * listed jack moves to the front and the others keep their order; otherwise the list comes back
 * unchanged.
 */
#include "platform/synth/synth_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tembrix::synth {
namespace {

using Names = std::vector<std::string>;

TEST(SynthOptions, JackIsTriedFirstOnlyWhileAJackServerRuns) {
    SynthOptions options;
    options.drivers = {"pipewire", "pulseaudio", "alsa", "jack"};
    EXPECT_EQ(driversToTry(options, true), (Names{"jack", "pipewire", "pulseaudio", "alsa"}));
    EXPECT_EQ(driversToTry(options, false), options.drivers);
    options.drivers = {kSilentDriver};  // a list without jack stays as it is
    EXPECT_EQ(driversToTry(options, true), Names{kSilentDriver});
}

}  // namespace
}  // namespace tembrix::synth
