// Qt's own options on tembrix's command line: the parser passes over each one with the words Qt
// takes for it, and QApplication (this machine's Qt) takes exactly those words out of argv, so
// what tembrix leaves to Qt is what Qt takes. Run on the offscreen platform; with
// QT_QPA_PLATFORM=xcb (under Xvfb) the options of the X11 platform are held against Qt too.
#include <gtest/gtest.h>
#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/tembrix/tembrix_options.h"

namespace tembrix {
namespace {

using Words = std::vector<std::string>;

Words qtOptions() {
    Words display = {"-display", std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : ":0"};
    std::vector<Words> cases = {
        {"-style", "Fusion"},
        {"--style", "Fusion"},
        {"-style=Fusion"},
        {"-stylesheet", "none.qss"},
        {"--stylesheet=none.qss"},
        {"-platformtheme", "none"},
        {"-qwindowgeometry", "200x100+10+10"},
        {"-qwindowtitle", "A title"},
        {"-qwindowicon", "none.png"},
        {"-session", "1234"},
        {"-reverse"},
        {"--reverse"},
        {"-widgetcount"},
    };
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && std::strcmp(platform, "xcb") == 0) {
        const std::vector<Words> x11 = {
            display, {"-geometry", "200x100"}, {"--title", "A title"}, {"-icon", "none.png"}, {"-nograb"}, {"-dograb"}};
        cases.insert(cases.end(), x11.begin(), x11.end());
    }
    Words all;
    for (const Words& c : cases) all.insert(all.end(), c.begin(), c.end());
    return all;
}

TEST(QtOptions, TembrixPassesOverWhatQApplicationTakesAndNothingElse) {
    // Ours between Qt's: Qt must leave each of them, and the parser must take them as ours.
    const Words qt = qtOptions();
    Words words = {"tembrix"};
    int ours = 0;
    for (std::size_t i = 0; i < qt.size(); i += static_cast<std::size_t>(qtOptionWords(qt[i]))) {
        const int n = qtOptionWords(qt[i]);
        ASSERT_GT(n, 0) << qt[i] << " is not taken for Qt's";
        words.insert(words.end(), qt.begin() + static_cast<std::ptrdiff_t>(i),
                     qt.begin() + static_cast<std::ptrdiff_t>(i) + n);
        words.push_back(ours++ % 2 == 0 ? "--no-gui" : "--version");
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    TembrixOptions options;
    std::string error;
    ASSERT_EQ(parseTembrixOptions(static_cast<int>(words.size()), argv.data(), options, error), 0) << error;
    EXPECT_TRUE(options.noGui && options.version);

    int argc = static_cast<int>(words.size());
    QApplication app(argc, argv.data());
    Words left;
    for (int i = 1; i < argc; ++i) left.push_back(argv[static_cast<std::size_t>(i)]);
    Words expected;
    for (int i = 0; i < ours; ++i) expected.push_back(i % 2 == 0 ? "--no-gui" : "--version");
    EXPECT_EQ(left, expected) << "Qt took other words than tembrix leaves to it";
}

}  // namespace
}  // namespace tembrix
