/*
 * Checks that the dialogs, menu, strings and icon built from the resource tables come out as those
 * tables say. The base is the conversion from dialog units to pixels, tested first on its own with
 * fixed font sizes. For each dialog template the tests then create the dialog, pair every entry of
 * the template with its widget through widgetsOf(), and compare kind, text and place with values
 * computed anew from the font. Further tests look at what a user sees: hidden controls, labels
 * that fit, tips, overlaps, the about box, the icon and the desktop's colours.
 */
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
#include <set>
#include <string>
#include <vector>

#include "platform/ui/app_icon.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/live_strip.h"
#include "platform/ui/resources.h"
#include "platform/ui/tests/ui_test_support.h"

namespace tembrix::test {
namespace {

using ::testing::ElementsAre;

TEST(DialogUnits, ConvertEdgesWithAQuarterOfTheAverageWidthAndAnEighthOfTheHeight) {
    struct Case {
        // The font's measures in pixels. The next line holds a rectangle in dialog units, given as
        // a corner and a size, and the last field the pixels expected for it.
        int avg = 0, height = 0;
        int x = 0, y = 0, cx = 0, cy = 0;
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
    // A range and not one number, as the measured average depends on how the system renders the
    // face. The height can be compared exactly because QFontMetrics reports it directly.
    EXPECT_GE(units.avgCharWidth, 5);
    EXPECT_LE(units.avgCharWidth, 8);
    EXPECT_EQ(units.charHeight, QFontMetrics(font).height());
}

// Whether w is the widget a control of this kind is made as.
bool isKind(QWidget* w, ControlKind kind) {
    // A cast gives null for a widget of another class, so each case below first tests its pointer.
    // Three kinds share QLabel and are told apart by their content: an icon has a pixmap, a notice
    // wraps its words, and a plain label does neither.
    auto* label = qobject_cast<QLabel*>(w);
    auto* combo = qobject_cast<QComboBox*>(w);
    auto* button = qobject_cast<QPushButton*>(w);
    switch (kind) {
    case ControlKind::Label: return label != nullptr && label->pixmap().isNull() && !label->wordWrap();
    case ControlKind::Notice: return label != nullptr && label->wordWrap();
    // dynamic_cast needs no Q_OBJECT in the target class, which qobject_cast would demand.
    case ControlKind::LiveStrip: return dynamic_cast<LiveStripWidget*>(w) != nullptr;
    case ControlKind::Icon: return label != nullptr && !label->pixmap().isNull();
    case ControlKind::PushButton: return button != nullptr && !button->isDefault();
    // Both button kinds are made as QPushButton; only the default flag separates them, so a
    // default button that lost the flag fails as the wrong kind.
    case ControlKind::DefPushButton: return button != nullptr && button->isDefault();
    case ControlKind::CheckBox: return qobject_cast<QCheckBox*>(w) != nullptr;
    case ControlKind::Edit: return qobject_cast<QLineEdit*>(w) != nullptr;
    case ControlKind::Slider: return qobject_cast<QSlider*>(w) != nullptr;
    case ControlKind::DropList: return combo != nullptr && !combo->isEditable();
    case ControlKind::DropCombo: return combo != nullptr && combo->isEditable();
    case ControlKind::CheckListBox: return qobject_cast<QListWidget*>(w) != nullptr;
    }
    // Reached only for a value outside the listed kinds. The switch has no default branch, so a
    // compiler can warn when a new kind is not handled here.
    return false;
}

// The widget the dialog made for each control of its template, in template order: by id, and
// for a label or icon (which have none) the next label of the client area.
std::vector<QWidget*> widgetsOf(const CDialog& dialog, const DialogTemplate& t) {
    // Qt returns children in the order they were added to the parent, which is what lets labels
    // without an id be matched by counting. Labels that do have an id are in this list too, but
    // are not counted off below. The pairing therefore holds only while they come after the ones
    // without an id.
    const QList<QLabel*> labels = dialog.clientArea()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    qsizetype nextLabel = 0;
    std::vector<QWidget*> widgets;
    for (const ControlTemplate& c : t.controls) {
        // If the labels run out, the entry becomes null instead of reading past the list, so the
        // result always has one element per control and its indices match t.controls. Callers that
        // may meet a null have to check for it.
        if (c.id != kIdStatic)
            widgets.push_back(dialog.GetDlgItem(c.id));
        else
            widgets.push_back(nextLabel < labels.size() ? labels[nextLabel++] : nullptr);
    }
    return widgets;
}

// Adds nothing to UiTest; it gives these tests a suite name of their own, since TEST_F takes the
// suite name from the fixture class.
class TemplateTest : public UiTest {};

// Joins the application set-up of UiTest with a parameter, here the id of a dialog template, which
// the test reads with GetParam().
class TemplateGeometry : public UiTest, public ::testing::WithParamInterface<int> {};

TEST_P(TemplateGeometry, EveryControlOfTheTemplateHasItsKindTextAndConvertedPlace) {
    const DialogTemplate* t = findDialogTemplate(GetParam());
    ASSERT_NE(t, nullptr);
    ASSERT_FALSE(t->controls.empty());
    CDialog dialog(t->id);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.window()->windowTitle(), t->caption);
    const QFontMetrics metrics(dialogFont(t->fontFace, t->fontPoints));
    // Works the average out again without measureDialogUnits(), so an error there cannot hide
    // itself. The 52 letters divided by 26 give twice the average, and adding 1 before halving
    // rounds it: a total of 338 gives 13, then 14 / 2 = 7 for a true average of 6.5.
    const int avg = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    const int height = metrics.height();
    // Integer division that rounds halves up, for values that are not negative. For example 141
    // units with an average width of 6 give (846 + 2) / 4 = 212.
    auto px = [](int v, int unit, int div) { return (v * unit + div / 2) / div; };
    EXPECT_EQ(dialog.clientArea()->size(), QSize(px(t->cx, avg, 4), px(t->cy, height, 8)));

    const std::vector<QWidget*> widgets = widgetsOf(dialog, *t);
    for (std::size_t i = 0; i < t->controls.size(); ++i) {
        const ControlTemplate& c = t->controls[i];
        SCOPED_TRACE(::testing::Message() << "control " << i << " id " << c.id << " \"" << c.text << "\"");
        QWidget* w = widgets[i];
        // Stops before the widget is used: a null means that the id is unknown to the dialog or
        // that it has fewer labels than the template.
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(isKind(w, c.kind));
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(b->text(), c.text);
        }
        // Only plain labels are compared. Icons and notices are QLabel objects too, but the text
        // in the template need not be what they display.
        if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && c.kind == ControlKind::Label) {
            EXPECT_EQ(label->text(), c.text);
        }
        EXPECT_EQ(w->parentWidget(), dialog.clientArea());
        const QRect g = w->geometry();
        EXPECT_EQ(g.x(), px(c.x, avg, 4));
        EXPECT_EQ(g.y(), px(c.y, height, 8));
        // QRect::right() is the last pixel inside, x + width - 1, so 1 is added to get the edge.
        // The expected edge comes from the converted sum c.x + c.cx, not from a converted width
        // added to the left edge, which could be one pixel off.
        EXPECT_EQ(g.right() + 1, px(c.x + c.cx, avg, 4));
        if (c.kind == ControlKind::DropList || c.kind == ControlKind::DropCombo) {
            // The height in the template is not used for a closed combo box; its own size hint
            // decides.
            EXPECT_EQ(g.height(), w->sizeHint().height()) << "closed: one line high";
        } else if (c.kind == ControlKind::CheckListBox) {
            // Cutting to whole rows can only make the list shorter, so its bottom may lie above
            // the template's edge but never below it. The next check keeps it from shrinking to
            // half its box or less.
            EXPECT_LE(g.bottom() + 1, px(c.y + c.cy, height, 8)) << "whole rows within its box";
            EXPECT_GT(g.height(), px(c.cy, height, 8) / 2);
        } else {
            EXPECT_EQ(g.bottom() + 1, px(c.y + c.cy, height, 8));
        }
        EXPECT_EQ(w->isHidden(), c.hidden);
    }
    // One widget per control, and none that the template lacks.
    const std::set<QWidget*> distinct(widgets.begin(), widgets.end());
    // If two controls shared an id, GetDlgItem() would return the same widget for both and the set
    // would come out smaller. The count of children below finds the opposite fault, a widget that
    // no template entry accounts for.
    EXPECT_EQ(distinct.size(), t->controls.size());
    const auto children = dialog.clientArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    EXPECT_EQ(static_cast<std::size_t>(children.size()), t->controls.size());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, TemplateGeometry, ::testing::Values(kIddTembrixDialog, kIddAboutBox),
                         [](const ::testing::TestParamInfo<int>& p) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and requires them to be unique, so each dialog needs its own
                             // word here.
                             return p.param == kIddTembrixDialog ? std::string("RelayDialog") : std::string("AboutBox");
                         });

TEST_F(TemplateTest, TheRelayDialogIsTitledTembrixAndHidesOnlyPlaySeqAndStopPlaying) {
    CDialog dialog(kIddTembrixDialog);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.window()->windowTitle(), "Tembrix");
    // isHidden() tells whether the control itself was hidden, whatever the state of its window.
    // That is why it is used here and not isVisible(), which also depends on the parents.
    std::vector<int> hidden;
    for (const ControlTemplate& c : findDialogTemplate(kIddTembrixDialog)->controls)
        if (c.id != kIdStatic && dialog.GetDlgItem(c.id)->isHidden()) hidden.push_back(c.id);
    EXPECT_THAT(hidden, ElementsAre(1004, 1005));
}

// With the live strip and the notice below the controls the dialog still fits a 1024 x 768
// screen, its menu bar and a title bar of 40 pixels included.
TEST_F(TemplateTest, TheRelayDialogFitsA1024By768Screen) {
    CDialog dialog(kIddTembrixDialog);
    ASSERT_TRUE(dialog.Create());
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(kIdrMenu));
    ASSERT_TRUE(dialog.SetMenu(menu));
    EXPECT_LE(dialog.window()->width(), 1024);
    // height() leaves out the title bar, which the window system draws, so 40 pixels are added for
    // it. Client area and menu bar together may take at most 728.
    EXPECT_LE(dialog.window()->height() + 40, 768);
}

TEST_F(TemplateTest, TheRelayDialogHasItsLabelsAtTheirPlaces) {
    CDialog dialog(kIddTembrixDialog);
    ASSERT_TRUE(dialog.Create());
    std::vector<std::string> labels;
    // The expected list follows the order in which the labels were made. An added or moved label
    // in the template therefore has to be entered at the same position here.
    for (QLabel* label : dialog.clientArea()->findChildren<QLabel*>()) labels.push_back(label->text().toStdString());
    EXPECT_THAT(labels, ElementsAre("Retune transition time", "GM patch:", "MIDI port in:", "MIDI port out:",
                                    "Tuning file(s) to use:", "Send retune message every ",
                                    "Rebend note off if on within", "Bend range", "Output:", ""))
        << "and the notice, empty";
    // Each label fits its text, so nothing is cut off on screen.
    for (QLabel* label : dialog.clientArea()->findChildren<QLabel*>())
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text().trimmed()), label->width())
            << label->text().toStdString();
}

// Every control a musician sees says what it does when the pointer rests on it, in words with a
// unit where it takes a number; a label says the same as its control.
TEST_F(TemplateTest, EveryVisibleControlOfTheRelayDialogHasATip) {
    CDialog dialog(kIddTembrixDialog);
    ASSERT_TRUE(dialog.Create());
    const DialogTemplate* t = findDialogTemplate(kIddTembrixDialog);
    const std::vector<QWidget*> widgets = widgetsOf(dialog, *t);
    for (std::size_t i = 0; i < t->controls.size(); ++i) {
        const ControlTemplate& c = t->controls[i];
        // Hidden controls need no tip, as the pointer can never rest on them.
        if (c.hidden) continue;
        const std::string tip = widgets[i]->toolTip().toStdString();
        // A least length of 40 bytes rules out empty tips and mere repetitions of a short label;
        // what the tip says is checked only for the controls named below.
        EXPECT_GE(tip.size(), 40u) << "control " << c.id << " \"" << c.text << "\": " << tip;
    }
    // indexOf() gives -1 when the word does not occur, so each of these tips has to name its unit.
    for (int id : {1000, 1014, 1016}) EXPECT_NE(dialog.GetDlgItem(id)->toolTip().indexOf("milliseconds"), -1) << id;
    EXPECT_NE(dialog.GetDlgItem(1018)->toolTip().indexOf("semitones"), -1);
    // 12 is the position of that label in the template, counted from 0. It has no id to look it up
    // by, so adding or moving an earlier control means changing this number.
    EXPECT_EQ(dialog.GetDlgItem(1000)->toolTip(), widgetsOf(dialog, *t)[12]->toolTip())
        << "the label \"Retune transition time\" and its slider";
}

// At its first size the tuning list shows at least 8 files, whole rows only.
TEST_F(TemplateTest, TheTuningListShowsEightFilesAtTheDefaultSize) {
    CDialog dialog(kIddTembrixDialog);
    ASSERT_TRUE(dialog.Create());
    auto* list = qobject_cast<QListWidget*>(dialog.GetDlgItem(1011));
    ASSERT_NE(list, nullptr);
    // Eleven entries are more than the eight that must fit. They are checkable like those of the
    // real list, as the check box can influence the height of a row.
    for (int i = 0; i < 11; ++i) {
        auto* item = new QListWidgetItem(QString("tuning%1.tux").arg(i), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    const int row = list->sizeHintForRow(0);
    ASSERT_GT(row, 0);
    // The frame takes its width at the top and at the bottom, so it is subtracted twice; only the
    // rest can show rows. The integer division below then counts whole rows only.
    const int inside = list->height() - 2 * list->frameWidth();
    EXPECT_GE(inside / row, 8) << "rows of " << row << " in " << inside;
    EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle) << "a long path keeps its file name in view";
}

TEST_F(TemplateTest, VisibleControlsOverlapOnlyWhereTheTemplateHasThemOverlap) {
    CDialog dialog(kIddTembrixDialog);
    ASSERT_TRUE(dialog.Create());
    // Labels are named by their text, because those without an id all share kIdStatic. Other
    // widgets are looked up by comparing pointers, and "?" in the result would mean a widget the
    // template does not know.
    auto name = [&dialog](QWidget* w) {
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
        for (const ControlTemplate& c : findDialogTemplate(kIddTembrixDialog)->controls)
            if (c.id != kIdStatic && dialog.GetDlgItem(c.id) == w) return std::to_string(c.id);
        return std::string("?");
    };
    // Hidden controls are left out, since they may share a place with visible ones without
    // disturbing anybody. Starting j at i + 1 visits each pair once and never compares a widget
    // with itself, and the names in a pair follow the order of creation.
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
        // Skips the icon, which has no text, and the folder's line, which is still empty at this
        // point. That leaves the three texts expected below.
        if (!label->text().isEmpty()) texts.push_back(label->text().toStdString());
    }
    EXPECT_TRUE(hasIcon);
    ASSERT_EQ(texts.size(), 3u) << "and the folder's line, which the program fills";
    EXPECT_EQ(texts[0], "Tembrix");
    // Only the beginning is fixed, so a new version number does not break the test.
    EXPECT_EQ(texts[1].rfind("Version ", 0), 0u);
    EXPECT_EQ(texts[2], "Licence: GPL-3.0-or-later");
    ASSERT_NE(about.GetDlgItem(kIdAboutFolder), nullptr);
    CStatic folder;
    // The handle is bound straight to the widget here, without a CDataExchange.
    ASSERT_TRUE(folder.attach(about.GetDlgItem(kIdAboutFolder), kIdAboutFolder));
    const std::string path = "Folder: /home/someone/a very long folder name/that goes on/and on/tembrix";
    // The path is longer than the line is wide. The label has to show it shortened in the middle,
    // so that both the word in front and the last folder stay readable, while the tip keeps the
    // whole path.
    folder.SetElidedText(path);
    const QString shown = QString::fromStdString(folder.GetWindowText());
    EXPECT_TRUE(shown.startsWith("Folder: ")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("tembrix")) << "cut in the middle: " << shown.toStdString();
    EXPECT_LE(about.GetDlgItem(kIdAboutFolder)->fontMetrics().horizontalAdvance(shown),
              about.GetDlgItem(kIdAboutFolder)->width());
    EXPECT_EQ(about.GetDlgItem(kIdAboutFolder)->toolTip().toStdString(), path);
    auto* ok = qobject_cast<QPushButton*>(about.GetDlgItem(kIdOk));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    // The click only posts the command; the box ends when pumpAll() delivers it.
    QTest::mouseClick(ok, Qt::LeftButton);
    pumpAll();
    EXPECT_FALSE(about.hasWindow()) << "OK ended the modeless box";
}

// Needs no application object, as the menu and the strings are plain data until a dialog turns
// them into widgets.
TEST(Resources, TheMenuHasFileAndHelpAndTheStringTableTheSystemMenuText) {
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(kIdrMenu));
    ASSERT_EQ(menu.items().size(), 2u);
    const CMenu::Item& file = menu.items()[0];
    EXPECT_EQ(file.text, "File");
    ASSERT_EQ(file.popup.size(), 2u);
    EXPECT_EQ(file.popup[0].text, "Save and Exit");
    EXPECT_EQ(file.popup[0].id, 32771);
    EXPECT_EQ(file.popup[1].text, "Quit");
    EXPECT_EQ(file.popup[1].id, 32773);
    EXPECT_EQ(file.popup[1].shortcut, "Ctrl+Q");
    const CMenu::Item& help = menu.items()[1];
    EXPECT_EQ(help.text, "Help");
    ASSERT_EQ(help.popup.size(), 2u);
    EXPECT_EQ(help.popup[0].text, "Tembrix manual");
    EXPECT_EQ(help.popup[0].id, 32774);
    EXPECT_EQ(help.popup[1].text, "About Tembrix");
    EXPECT_EQ(help.popup[1].id, 32772);
    // Stands after the last use of file and help. Both refer into the menu's own items, so they
    // must not be used once another load may have replaced those.
    EXPECT_FALSE(menu.LoadMenu(4711));
    EXPECT_EQ(loadString(kIdsAboutBox), "&About Tembrix...");
    EXPECT_EQ(loadString(4711), "");
}

TEST_F(TemplateTest, TheIconIsDrawnAtTheSizesADesktopAsksFor) {
    const QIcon icon = loadIcon(kIdrMainFrame);
    ASSERT_FALSE(icon.isNull());
    // The image must have exactly the size asked for, not the nearest one in stock. The alpha
    // values show that it is really drawn: 255 in the middle and 0 in the corner.
    for (int size : {16, 32, 48}) {
        const QImage image = icon.pixmap(size).toImage();
        EXPECT_EQ(image.width(), size);
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << "opaque in the middle";
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "rounded corners";
    }
    EXPECT_TRUE(loadIcon(4711).isNull());
}

// The desktop's style and palette (a dark one here) stay as Qt found them: nothing of ours
// paints over them, and every control of the dialog takes them.
TEST_F(TemplateTest, TheLookRegisteredAtStartUpKeepsTheDesktopsStyleAndPalette) {
    QStyle* before = QApplication::style();
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Base, QColor(0x18, 0x18, 0x18));
    QApplication::setPalette(dark);
    // Called with the dark palette already in place, so a style or palette set by this call would
    // show up as a changed pointer or colour right below.
    app.Enable3dControls();
    EXPECT_EQ(QApplication::style(), before);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x20, 0x20, 0x20));
    // Created after the palette was changed, so window and controls must pick up the dark colours
    // on their own. The loop also goes into nested widgets, as findChildren() searches the whole
    // tree by default.
    CDialog dialog(kIddTembrixDialog);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.window()->palette().color(QPalette::Window), QColor(0x20, 0x20, 0x20));
    for (QWidget* w : dialog.clientArea()->findChildren<QWidget*>()) {
        EXPECT_EQ(w->style(), QApplication::style());
        EXPECT_EQ(w->palette().color(QPalette::Base), QColor(0x18, 0x18, 0x18));
    }
    QApplication::setPalette(saved);
}

}  // namespace
}  // namespace tembrix::test
