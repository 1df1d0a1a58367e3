// The command line of tembrix: every option, and the faults that name what is wrong.
#include "tools/tembrix/tembrix_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/tembrix/jack_name_choice.h"

namespace tembrix {
namespace {

// Puts the program's name in front, so the words land from argv[1] on, as a shell would pass them.
// The vector is taken by value, so the insertion leaves a caller's table alone. No null pointer
// follows the last word: the parser has to stop by the count.
int parse(std::vector<const char*> words, TembrixOptions& options, std::string& error) {
    words.insert(words.begin(), "tembrix");
    return parseTembrixOptions(static_cast<int>(words.size()), words.data(), options, error);
}

TEST(TembrixOptions, EveryOptionIsTakenAndTuningsRunUpToTheNextOption) {
    TembrixOptions o;
    std::string error;
    ASSERT_EQ(parse({"--dir", "my folder", "--in", "USB Keys", "--tunings", "a.tux", "/x/b.tux", "--out",
                     "Tembrix GM Synth", "--no-gui"},
                    o, error),
              0)
        << error;
    // The words after --tunings are collected until one is an option: a.tux and /x/b.tux go in, in
    // the order given, and --out ends the list and is read as an option itself.
    EXPECT_EQ(o.dir, "my folder");
    EXPECT_EQ(o.inPort, "USB Keys");
    EXPECT_EQ(o.outPort, "Tembrix GM Synth");
    EXPECT_EQ(o.tunings, (std::vector<std::string>{"a.tux", "/x/b.tux"}));
    EXPECT_TRUE(o.noGui);
    EXPECT_FALSE(o.help || o.version);
    EXPECT_FALSE(o.jackName);
    ASSERT_EQ(parse({"--name", "Tembrix 2"}, o, error), 0) << error;
    EXPECT_EQ(o.jackName, "Tembrix 2");
}

// Qt's options, with one dash or two, and the values of those that take one, are passed over
// between ours (QApplication takes them out of argv later: qt_options_test).
TEST(TembrixOptions, QtsOwnOptionsAreLeftToQt) {
    TembrixOptions o;
    std::string error;
    ASSERT_EQ(parse({"-style", "Fusion", "--dir", "d", "-platform", "offscreen", "-reverse", "--stylesheet=my.qss",
                     "--in", "Keys", "-stylesheet", "dark.qss", "--geometry", "400x300", "--tunings", "a.tux",
                     "-qwindowtitle", "Live", "--no-gui"},
                    o, error),
              0)
        << error;
    // Each Qt word sits where a wrong guess would show. Were the value of -style not skipped,
    // Fusion would be an unknown argument; -reverse takes no value, and --stylesheet=my.qss
    // carries its own, so neither may swallow the word after it.
    EXPECT_EQ(o.dir, "d");
    EXPECT_EQ(o.inPort, "Keys");
    // A Qt option ends the --tunings list as one of ours does: neither -qwindowtitle nor its value
    // Live is taken for a tuning file.
    EXPECT_EQ(o.tunings, std::vector<std::string>{"a.tux"});
    EXPECT_TRUE(o.noGui);
}

// The folder and the tunings are optionals that stay unset, while a port that was not given is an
// empty string.
TEST(TembrixOptions, WithoutOptionsNothingOverridesTheSettings) {
    TembrixOptions o;
    std::string error;
    ASSERT_EQ(parse({}, o, error), 0);
    EXPECT_FALSE(o.dir || o.tunings || o.noGui);
    EXPECT_TRUE(o.inPort.empty() && o.outPort.empty());
}

// An empty list differs from an absent one: setUpWorkFolder passes it on as a set but empty
// tuningFiles, where no --tunings at all leaves tuningFiles unset.
TEST(TembrixOptions, TuningsWithNoFileChecksNone) {
    TembrixOptions o;
    std::string error;
    ASSERT_EQ(parse({"--tunings", "--no-gui"}, o, error), 0);
    EXPECT_EQ(o.tunings, std::vector<std::string>{});
}

// The whole message is compared, so a change of wording in the parser has to be made here too. An
// empty value, as in --out "", counts as a missing one.
TEST(TembrixOptions, FaultsNameTheArgument) {
    struct Case {
        std::vector<const char*> words;
        std::string error;
    };
    // One byte over the limit of 63. It has to outlive the table below, which keeps only a pointer
    // to its characters.
    const std::string longName(64, 'n');
    const Case cases[] = {
        {{"--frobnicate"}, "unknown argument --frobnicate"},
        {{"settings.txt"}, "unknown argument settings.txt"},
        {{"--in"}, "--in needs a port name"},
        {{"--out", ""}, "--out needs a port name"},
        {{"--dir"}, "--dir needs a folder"},
        {{"--screenshot"}, "--screenshot needs a file name"},
        {{"--no-gui", "--screenshot", "a.png"}, "--screenshot needs the window: it does not go with --no-gui"},
        {{"--name"}, "--name needs a JACK client name"},
        {{"--name", "a:b"},
         "--name: a JACK client name cannot hold a \":\" (it ends the client's part of a port name): \"a:b\""},
        {{"--name", longName.c_str()},
         "--name: a JACK client name has at most 63 bytes, and \"" + longName + "\" has 64"},
        {{"-style"}, "-style (an option of Qt's) needs a value"},
        {{"-stylo", "Fusion"}, "unknown argument -stylo"},
        {{"-name", "X"}, "unknown argument -name"},  // ours has two dashes
    };
    for (const Case& c : cases) {
        // Fresh for each case, so that no option or message of an earlier case can make a later
        // one pass.
        TembrixOptions o;
        std::string error;
        EXPECT_EQ(parse(c.words, o, error), -1) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// Our JACK client's name: --name over the settings' jack_name over "Tembrix"; a jack_name that
// JACK cannot take is passed over with a warning that names the file.
TEST(JackNameChoice, TheOptionThenTheSettingsThenTheDefault) {
    // The process id keeps test runs that go on at the same time from writing each other's file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tembrix-jack-name-" + std::to_string(::getpid()) + ".txt");
    struct Case {
        const char* settings = nullptr;  // nullptr: no file
        std::optional<std::string> option;
        const char* name = nullptr;
        bool warned = false;
    };
    // The key is matched whatever its case, and quotes keep the spaces at a value's ends. An empty
    // jack_name counts as none and brings no warning. With --name given, a bad jack_name is not
    // even warned about.
    const Case cases[] = {
        {nullptr, std::nullopt, "Tembrix", false},
        {"in_port = 1\n", std::nullopt, "Tembrix", false},
        {"jack_name = Second\n", std::nullopt, "Second", false},
        {"JACK_NAME = \" Spaced \"\n", std::nullopt, " Spaced ", false},
        {"jack_name = Second\n", std::string("Third"), "Third", false},
        {"jack_name =\n", std::nullopt, "Tembrix", false},
        {"jack_name = left:right\n", std::nullopt, "Tembrix", true},
        {"jack_name = left:right\n", std::string("Fine"), "Fine", false},
    };
    for (const Case& c : cases) {
        // Takes away the last case's file, so that a case with null settings really meets a
        // missing one.
        std::filesystem::remove(path);
        if (c.settings != nullptr) std::ofstream(path) << c.settings;
        // Filled beforehand, so a case without a warning passes only if the call empties the
        // string.
        std::string warning = "stale";
        EXPECT_EQ(chooseJackClientName(c.option, path.string(), warning), c.name) << c.settings;
        EXPECT_EQ(!warning.empty(), c.warned) << warning;
        if (c.warned) {
            // With position 0, rfind looks at the start only: the warning has to begin with the
            // file's path and the key.
            EXPECT_EQ(warning.rfind(path.string() + ": jack_name: ", 0), 0u) << warning;
        }
    }
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace tembrix
