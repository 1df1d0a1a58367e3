// One QApplication for the whole test run, made before the first test.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "platform/ui/look.h"

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Offscreen unless the run chose a platform, asked for with -platform, which Qt takes as
        // it takes QT_QPA_PLATFORM (setenv would not be safe once another thread runs).
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) argc_ = 3;
        app_ = std::make_unique<QApplication>(argc_, argv_);
        tembrix::applyDialogLook();
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[9] = "ui_tests";
    char platform_[10] = "-platform";
    char offscreen_[10] = "offscreen";
    char* argv_[4] = {name_, platform_, offscreen_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
