// The command line of tembrix: every option, and the faults that name what is wrong.
#include "tools/tembrix/tembrix_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tembrix {
namespace {

// The words come in by value so the program's name can go in front as argv[0]. The array has no
// closing null pointer as main's argv has, so the parser must go by the count alone.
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
    EXPECT_EQ(o.dir, "my folder");
    EXPECT_EQ(o.inPort, "USB Keys");
    EXPECT_EQ(o.outPort, "Tembrix GM Synth");
    // An unset optional never equals a vector, so this checks both that the option was seen and
    // that its words stopped at --out.
    EXPECT_EQ(o.tunings, (std::vector<std::string>{"a.tux", "/x/b.tux"}));
    EXPECT_TRUE(o.noGui);
    EXPECT_FALSE(o.help || o.version);
}

TEST(TembrixOptions, WithoutOptionsNothingOverridesTheSettings) {
    TembrixOptions o;
    std::string error;
    ASSERT_EQ(parse({}, o, error), 0);
    EXPECT_FALSE(o.dir || o.tunings || o.noGui);
    EXPECT_TRUE(o.inPort.empty() && o.outPort.empty());
}

TEST(TembrixOptions, TuningsWithNoFileChecksNone) {
    TembrixOptions o;
    std::string error;
    ASSERT_EQ(parse({"--tunings", "--no-gui"}, o, error), 0);
    // The option followed straight by another one gives a list that is set but empty. That differs
    // from leaving the option out, where the optional stays unset as in the test above;
    // setUpWorkFolder tells the two apart.
    ASSERT_TRUE(o.tunings);
    EXPECT_TRUE(o.tunings->empty());
}

TEST(TembrixOptions, FaultsNameTheArgument) {
    struct Case {
        std::vector<const char*> words;
        const char* error;
    };
    // An empty word after --out counts as no value. In the last case both options are well formed
    // and only their combination is refused.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown argument --frobnicate"},
        {{"settings.txt"}, "unknown argument settings.txt"},
        {{"--in"}, "--in needs a port name"},
        {{"--out", ""}, "--out needs a port name"},
        {{"--dir"}, "--dir needs a folder"},
        {{"--screenshot"}, "--screenshot needs a file name"},
        {{"--no-gui", "--screenshot", "a.png"}, "--screenshot needs the window: it does not go with --no-gui"},
    };
    for (const Case& c : cases) {
        TembrixOptions o;
        std::string error;
        EXPECT_EQ(parse(c.words, o, error), -1) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace tembrix
