// libjack can keep a lock of its own after an open fails under it (as a stopping server vanishes
// under an open): its jack_client_open then says "Unknown error..." or "Memory allocation
// error...", or a later open never answers. Every later open or close in the process would wait
// for ever. Told so by libjack, or met with an open that does not answer, our client opens and
// closes nothing more, and the program goes on. Each case runs in a process of its own (ctest),
// as the lock is for the life of the process.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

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
    // The client it did not close still calls back into its object, which lives on, as a
    // client put aside does.
    static auto* const kept = new std::shared_ptr<JackClient>(std::move(open));
    (void)kept;
    EXPECT_NE(std::string(jackLibraryLockedText()).find("restart Tembrix"), std::string::npos);
}

// An open that never answers, as libjack's does once it keeps its lock.
jack_client_t* openThatWaitsForEver(const char*, jack_options_t, jack_status_t*, ...) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

TEST(JackLibraryLockedOpen, AnOpenThatDoesNotAnswerLeavesTheCallerWithoutAClientAndNothingOpensAfterIt) {
    using namespace std::chrono_literals;
    setJackOpenForTests(&openThatWaitsForEver, 300ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(JackClient::open("", {"Tembrix", "Tembrix", true}), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the caller waited on";
    EXPECT_TRUE(jackLibraryLocked());
    EXPECT_FALSE(jackServerRunning());
    EXPECT_EQ(jackClient(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(LibjacksWords, JackLibraryLockedTest,
                         ::testing::Values("Unknown error...", "Memory allocation error..."));

}  // namespace
}  // namespace tembrix::midisys
