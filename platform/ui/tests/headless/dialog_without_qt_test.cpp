// Windows and message boxes in a program without a QApplication fail plainly instead of
// aborting inside Qt.
#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/win_app.h"

namespace tembrix::test {
namespace {

TEST(DialogWithoutQt, CreateAndDoModalFailWithoutBuildingAWindow) {
    CWinApp app;
    CDialog dialog(kIddTembrixDialog);
    EXPECT_FALSE(dialog.Create());
    EXPECT_FALSE(dialog.hasWindow());
    EXPECT_EQ(dialog.DoModal(), -1);
}

TEST(DialogWithoutQt, AMessageBoxHasNothingToShowItOnAndReturnsOk) {
    EXPECT_EQ(messageBox(" Input on 5 Not found!!"), 1);
}

}  // namespace
}  // namespace tembrix::test
