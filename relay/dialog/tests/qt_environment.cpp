// One QApplication for the whole run, on the offscreen platform unless the run chose one.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Offscreen unless the run chose a platform, asked for with -platform, which Qt takes as
        // it takes QT_QPA_PLATFORM (setenv would not be safe once another thread runs).
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) argc_ = 3;
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[13] = "dialog_tests";
    char platform_[10] = "-platform";
    char offscreen_[10] = "offscreen";
    char* argv_[4] = {name_, platform_, offscreen_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
