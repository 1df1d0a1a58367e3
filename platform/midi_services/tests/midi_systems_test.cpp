/*
 * Checks how PipeWire's JACK library is detected from files on disk, and which advice to the user
 * follows from a set of flags. The detection test builds a small tree in the temporary directory
 * and changes it step by step, so each check depends on what the earlier ones left there. The
 * advice test needs no files.
 */
#include "platform/midi_services/midi_systems.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tembrix::midisys {
namespace {

namespace fs = std::filesystem;

class PipewireJackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's tree.
        root = fs::temp_directory_path() / ("tembrix-pwjack-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "lib" / "x86_64-linux-gnu");
        fs::create_directories(root / "bin");
    }
    void TearDown() override { fs::remove_all(root); }
    // Makes missing parents, so it also works after lib has been removed whole. The new file has
    // no execute permission, which the pw-jack check relies on.
    void touch(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "";
    }
    fs::path root;
};

TEST_F(PipewireJackTest, TheLibraryIsFoundInTheLibraryRootOrOneFolderDownOrPwJackOnThePath) {
    const std::string none = (root / "bin").string();
    EXPECT_FALSE(pipewireJackIn({root / "lib"}, none.c_str()));
    touch(root / "lib" / "x86_64-linux-gnu" / "pipewire-0.3" / "jack" / "libjack.so.1");  // another name
    EXPECT_FALSE(pipewireJackIn({root / "lib"}, none.c_str()));
    touch(root / "lib" / "x86_64-linux-gnu" / "pipewire-0.3" / "jack" / "libjack.so.0");
    EXPECT_TRUE(pipewireJackIn({root / "lib"}, none.c_str()));
    fs::remove_all(root / "lib");
    touch(root / "lib" / "pipewire-0.3" / "jack" / "libjack.so.0");
    // A null search path is accepted, and the library alone is enough.
    EXPECT_TRUE(pipewireJackIn({root / "lib"}, nullptr));

    fs::remove_all(root / "lib");
    touch(root / "bin" / "pw-jack");
    // The first folder does not exist, so the search has to go on to the second.
    const std::string path = "/nonexistent:" + none;
    EXPECT_FALSE(pipewireJackIn({root / "lib"}, path.c_str()));  // not executable
    fs::permissions(root / "bin" / "pw-jack", fs::perms::owner_all);
    EXPECT_TRUE(pipewireJackIn({root / "lib"}, path.c_str()));
}

TEST(PipewireAdvice, OnlyWithoutAJackServerAndWithPipewiresJackLibrary) {
    struct Case {
        MidiSystems systems;
        const char* says = nullptr;  // a part of the advice; null: none
    };
    // The two rows that expect "pw-jack tembrix" differ only in their first flag, which therefore
    // makes no difference there.
    const Case cases[] = {
        {{false, true, true, false}, nullptr},    // a JACK server answers
        {{false, true, true, true}, nullptr},     // PipeWire answers through pw-jack
        {{false, false, false, false}, nullptr},  // no PipeWire to point to
        {{true, false, true, false}, "pw-jack tembrix"},
        {{false, false, true, false}, "pw-jack tembrix"},
        {{false, false, true, true}, "no PipeWire server answers"},
    };
    for (const Case& c : cases) {
        const std::string advice = pipewireAdvice(c.systems);
        if (c.says == nullptr) {
            EXPECT_EQ(advice, "");
        } else {
            EXPECT_NE(advice.find(c.says), std::string::npos) << advice;
            EXPECT_EQ(advice.back(), '\n');
        }
    }
}

}  // namespace
}  // namespace tembrix::midisys
