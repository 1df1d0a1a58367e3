#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStyle>

#include "platform/ui/app_icon.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/tests/ui_test_support.h"

namespace tembrix::test {
namespace {

using ::testing::ElementsAre;

TEST(DialogUnits, ConvertEdgesWithAQuarterOfTheAverageWidthAndAnEighthOfTheHeight) {
    struct Case {
        int avg, height;
        int x, y, cx, cy;
        QRect pixels;
    };
    const Case cases[] = {
        {6, 13, 141, 20, 100, 15, QRect(212, 33, 150, 24)},  // 211.5 and 32.5 round up
        {6, 13, 0, 0, 314, 162, QRect(0, 0, 471, 263)},      // 263.25 rounds down
        {7, 13, 103, 5, 40, 14, QRect(180, 8, 70, 23)},      // right edge 250.25 -> 250
        {7, 13, 1, 1, 1, 1, QRect(2, 2, 2, 1)},              // 1.75 -> 2, 3.5 -> 4; 1.625 -> 2, 3.25 -> 3
    };
    for (const Case& c : cases) {
        const DialogUnits units{c.avg, c.height};
        EXPECT_EQ(units.toPixels(c.x, c.y, c.cx, c.cy), c.pixels) << c.avg << " " << c.x << "," << c.y;
    }
}

TEST(DialogUnits, TheTemplateFontMapsToAFaceOfThisSystemAtElevenPixels) {
    const QFont font = dialogFont("MS Sans Serif", 8);
    EXPECT_EQ(QFontInfo(font).family(), "DejaVu Sans") << "the face is installed (fonts-dejavu-core)";
    EXPECT_EQ(font.pixelSize(), 11);
    const DialogUnits units = measureDialogUnits(font);
    EXPECT_GE(units.avgCharWidth, 5);
    EXPECT_LE(units.avgCharWidth, 8);
    EXPECT_EQ(units.charHeight, QFontMetrics(font).height());
}

enum class Is { Slider, Edit, DropList, DropCombo, DefButton, Button, CheckBox, CheckList };

struct Expected {
    int id;
    Is kind;
    const char* text;
    int x, y, cx, cy;
};

// The relay dialog's controls with ids, as they must be.
const Expected kControls[] = {
    {1000, Is::Slider, "", 141, 20, 100, 15},
    {1010, Is::Edit, "", 103, 20, 40, 14},
    {1007, Is::DropList, "", 12, 62, 128, 106},
    {1008, Is::DropCombo, "", 12, 90, 128, 104},
    {1009, Is::DropCombo, "", 12, 118, 128, 84},
    {1001, Is::DefButton, "Start Relay", 253, 10, 50, 14},
    {1002, Is::Button, "Stop Relay", 253, 30, 50, 14},
    {1004, Is::Button, "Play Seq", 253, 50, 50, 14},
    {1005, Is::Button, "Stop Playing", 253, 70, 50, 14},
    {1, Is::Button, "OK", 253, 103, 50, 14},
    {2, Is::Button, "Cancel", 253, 123, 50, 14},
    {1003, Is::CheckBox, "Filter out ChnPres", 161, 106, 75, 10},
    {1011, Is::CheckList, "", 160, 62, 74, 40},
    {1012, Is::CheckBox, "Center tuning", 161, 116, 58, 10},
    {1013, Is::CheckBox, "Silent retuning", 161, 126, 61, 10},
    {1014, Is::Edit, "", 103, 5, 40, 14},
    {1015, Is::Slider, "", 141, 5, 100, 15},
    {1016, Is::Edit, "", 103, 35, 40, 14},
    {1017, Is::Slider, "", 141, 35, 100, 15},
};

bool isKind(QWidget* w, Is kind) {
    auto* combo = qobject_cast<QComboBox*>(w);
    auto* button = qobject_cast<QPushButton*>(w);
    switch (kind) {
        case Is::Slider: return qobject_cast<QSlider*>(w) != nullptr;
        case Is::Edit: return qobject_cast<QLineEdit*>(w) != nullptr;
        case Is::DropList: return combo != nullptr && !combo->isEditable();
        case Is::DropCombo: return combo != nullptr && combo->isEditable();
        case Is::DefButton: return button != nullptr && button->isDefault();
        case Is::Button: return button != nullptr && !button->isDefault();
        case Is::CheckBox: return qobject_cast<QCheckBox*>(w) != nullptr;
        case Is::CheckList: return qobject_cast<QListWidget*>(w) != nullptr;
    }
    return false;
}

class TemplateTest : public UiTest {};

TEST_F(TemplateTest, TheRelayDialogHasEveryControlOfItsKindTextAndConvertedPlace) {
    CDialog dialog(kIddTembrixDialog);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.window()->windowTitle(), "Tembrix");
    const QFontMetrics metrics(dialogFont("MS Sans Serif", 8));
    const int avg = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    const int height = metrics.height();
    auto px = [](int v, int unit, int div) { return (v * unit + div / 2) / div; };
    EXPECT_EQ(dialog.clientArea()->size(), QSize(px(314, avg, 4), px(162, height, 8)));

    for (const Expected& e : kControls) {
        SCOPED_TRACE(e.id);
        QWidget* w = dialog.GetDlgItem(e.id);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(isKind(w, e.kind));
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(b->text(), e.text);
        }
        EXPECT_EQ(w->parentWidget(), dialog.clientArea());
        const QRect g = w->geometry();
        EXPECT_EQ(g.x(), px(e.x, avg, 4));
        EXPECT_EQ(g.y(), px(e.y, height, 8));
        EXPECT_EQ(g.right() + 1, px(e.x + e.cx, avg, 4));
        if (e.kind == Is::DropList || e.kind == Is::DropCombo) {
            EXPECT_EQ(g.height(), w->sizeHint().height()) << "closed: one line high";
        } else if (e.kind == Is::CheckList) {
            EXPECT_LE(g.bottom() + 1, px(e.y + e.cy, height, 8)) << "whole rows within its box";
            EXPECT_GT(g.height(), px(e.cy, height, 8) / 2);
        } else {
            EXPECT_EQ(g.bottom() + 1, px(e.y + e.cy, height, 8));
        }
        EXPECT_EQ(w->isHidden(), e.id == 1004 || e.id == 1005);
    }
}

TEST_F(TemplateTest, TheRelayDialogHasItsLabelsAtTheirPlaces) {
    CDialog dialog(kIddTembrixDialog);
    ASSERT_TRUE(dialog.Create());
    std::vector<std::string> labels;
    for (QLabel* label : dialog.clientArea()->findChildren<QLabel*>()) labels.push_back(label->text().toStdString());
    EXPECT_THAT(labels, ElementsAre("Retune transition time", "GM patch:", "MIDI port in:", "MIDI port out:",
                                    "Tuning file(s) to use:", "Send retune message every ",
                                    "Rebend note off if on within"));
    // Each label fits its text, so nothing is cut off on screen.
    for (QLabel* label : dialog.clientArea()->findChildren<QLabel*>())
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text().trimmed()), label->width())
            << label->text().toStdString();
}

TEST_F(TemplateTest, VisibleControlsOverlapOnlyWhereTheTemplateHasThemOverlap) {
    CDialog dialog(kIddTembrixDialog);
    ASSERT_TRUE(dialog.Create());
    auto name = [&dialog](QWidget* w) {
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
        for (const Expected& e : kControls)
            if (dialog.GetDlgItem(e.id) == w) return std::to_string(e.id);
        return std::string("?");
    };
    QList<QWidget*> shown;
    for (QWidget* w : dialog.clientArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isHidden()) shown.push_back(w);
    std::vector<std::string> overlaps;
    for (qsizetype i = 0; i < shown.size(); ++i)
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                overlaps.push_back(name(shown[i]) + "/" + name(shown[j]));
    // Each edit box reaches 2 units into the margin of the slider beside it.
    EXPECT_THAT(overlaps, ElementsAre("1000/1010", "1014/1015", "1016/1017"));
}

TEST_F(TemplateTest, TheAboutBoxShowsTheIconNameVersionAndAnOkButtonThatEndsIt) {
    CDialog about(kIddAboutBox);
    ASSERT_TRUE(about.Create());
    std::vector<std::string> texts;
    bool hasIcon = false;
    for (QLabel* label : about.clientArea()->findChildren<QLabel*>()) {
        if (!label->pixmap().isNull()) hasIcon = true;
        if (!label->text().isEmpty()) texts.push_back(label->text().toStdString());
    }
    EXPECT_TRUE(hasIcon);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Tembrix");
    EXPECT_EQ(texts[1].rfind("Version ", 0), 0u);
    auto* ok = qobject_cast<QPushButton*>(about.GetDlgItem(kIdOk));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    QTest::mouseClick(ok, Qt::LeftButton);
    pumpAll();
    EXPECT_FALSE(about.hasWindow()) << "OK ended the modeless box";
}

TEST(Resources, TheMenuHasFileWithAboutAndExitAndTheStringTableTheSystemMenuText) {
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(kIdrMenu));
    ASSERT_EQ(menu.items().size(), 1u);
    const CMenu::Item& file = menu.items()[0];
    EXPECT_EQ(file.text, "File");
    ASSERT_EQ(file.popup.size(), 2u);
    EXPECT_EQ(file.popup[0].text, "About");
    EXPECT_EQ(file.popup[0].id, 32772);
    EXPECT_TRUE(file.popup[0].rightJustify);
    EXPECT_EQ(file.popup[1].text, "Exit");
    EXPECT_EQ(file.popup[1].id, 32771);
    EXPECT_FALSE(menu.LoadMenu(4711));
    EXPECT_EQ(loadString(kIdsAboutBox), "&About Tembrix...");
    EXPECT_EQ(loadString(4711), "");
}

TEST_F(TemplateTest, TheIconIsDrawnAtTheSizesADesktopAsksFor) {
    const QIcon icon = loadIcon(kIdrMainFrame);
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 48}) {
        const QImage image = icon.pixmap(size).toImage();
        EXPECT_EQ(image.width(), size);
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << "opaque in the middle";
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "rounded corners";
    }
    EXPECT_TRUE(loadIcon(4711).isNull());
}

TEST_F(TemplateTest, TheLookRegisteredAtStartUpIsOneFixedStyleForEveryControl) {
    QApplication::setStyle(QStringLiteral("Windows"));
    QPalette dark;
    dark.setColor(QPalette::Window, Qt::black);
    QApplication::setPalette(dark);
    app.Enable3dControls();
    EXPECT_EQ(QApplication::style()->name(), "fusion");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xF0, 0xF0, 0xF0));
    CDialog dialog(kIddTembrixDialog);
    ASSERT_TRUE(dialog.Create());
    for (QWidget* w : dialog.clientArea()->findChildren<QWidget*>()) EXPECT_EQ(w->style(), QApplication::style());
}

}  // namespace
}  // namespace tembrix::test
