// The application object in a program that never made a QApplication (a headless tool): its
// waits still block on the wake-ups of other threads instead of returning at once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/ui/win_app.h"

namespace tembrix::test {
namespace {

// Runs `act` on another thread a little later, so that the wait has begun.
class Later {
public:
    template <class Act>
    explicit Later(Act act)
        : thread_([act] {
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
              act();
          }) {}
    ~Later() { thread_.join(); }

private:
    std::thread thread_;
};

TEST(WaitWithoutQt, AWakeFromAnotherThreadEndsAWaitWithoutTimeLimit) {
    CWinApp app;
    Later waker([&app] { app.wake(); });
    EXPECT_EQ(app.waitForWork(-1), WakeReason::Woken);
}

TEST(WaitWithoutQt, AMessagePostedFromAnotherThreadEndsTheWaitAndPumpMessageTakesIt) {
    CWinApp app;
    {
        Later poster([&app] { app.postQuitMessage(5); });
        EXPECT_EQ(app.waitForWork(60000), WakeReason::Message);
    }
    EXPECT_EQ(app.PumpMessage(), 0);
    EXPECT_EQ(app.lastQuitCode(), 5);
}

TEST(WaitWithoutQt, NothingToDoEndsTheWaitWhenTheTimeRunsOut) {
    CWinApp app;
    EXPECT_EQ(app.waitForWork(20), WakeReason::Timeout);
    EXPECT_EQ(app.waitForWork(0), WakeReason::Timeout);
}

}  // namespace
}  // namespace tembrix::test
