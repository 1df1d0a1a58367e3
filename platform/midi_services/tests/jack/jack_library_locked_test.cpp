// libjack's jack_client_open keeps its lock of opening and closing when it catches a throw inside
// (as a stopping server vanishes under an open), and says "Unknown error..." or "Memory
// allocation error...": every later open or close in the process would wait for ever. Told so
// by libjack, our client opens and closes nothing more, and the program goes on. Each case runs
// in a process of its own (ctest), as the lock is for the life of the process.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/midi_services/jack_client.h"
#include "testing/jack_server.h"

namespace tembrix::midisys {
namespace {

class JackLibraryLockedTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!jacktest::jackdInstalled())
            GTEST_SKIP() << "SKIPPED: jackd is not installed, so the JACK test did not run";
        name = "tembrix-locked-" + std::to_string(::getpid());
        server = std::make_unique<jacktest::JackServer>(name);
        ASSERT_TRUE(server->waitReady()) << "jackd did not start";
    }
    std::string name;
    std::unique_ptr<jacktest::JackServer> server;
};

TEST_P(JackLibraryLockedTest, NoClientOpensOrClosesOnceLibjackKeepsItsLock) {
    std::shared_ptr<JackClient> open = JackClient::open(name, {"Tembrix", "Tembrix", true});
    ASSERT_NE(open, nullptr);  // our error function is libjack's from here on
    EXPECT_FALSE(jackLibraryLocked());
    jack_error_callback("Cannot connect to server socket err = No such file or directory");
    EXPECT_FALSE(jackLibraryLocked()) << "another error of libjack's leaves its lock alone";

    jack_error_callback(GetParam());  // as libjack says it when it keeps the lock
    EXPECT_TRUE(jackLibraryLocked());
    EXPECT_EQ(JackClient::open(name, {"Other", "Other", true}), nullptr) << "an open would wait for ever";
    open->close();  // a jack_client_close would wait for ever too: it returns at once
    EXPECT_NE(std::string(jackLibraryLockedText()).find("restart Tembrix"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(LibjacksWords, JackLibraryLockedTest,
                         ::testing::Values("Unknown error...", "Memory allocation error..."));

}  // namespace
}  // namespace tembrix::midisys
