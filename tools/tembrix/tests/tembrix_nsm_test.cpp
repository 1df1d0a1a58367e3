// The tembrix program under a session manager of the test's own (platform/session/tests/fake_nsm_server.h)
// that speaks NSM, on a JACK server of the test's own: it announces itself before any JACK
// client opens, makes the session's folder its own, names its JACK client by the client id,
// reports dirty and clean, saves, hides and shows its window while it relays, and a SIGTERM
// ends it as Cancel does, its take kept; without a window, and refused by the session manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/session/tests/fake_nsm_server.h"
#include "tools/tembrix/tests/program_test.h"

namespace tembrix {
namespace {

using namespace e2e;
using test::FakeNsmServer;
using Strings = std::vector<std::string>;

constexpr const char* kClientId = "Tembrix.nTEST";

// Whether a JACK client of that name is on the server.
bool jackClientThere(const std::string& name) {
    jack_status_t status;
    jack_client_t* watch = jack_client_open("nsm-watch", JackNoStartServer, &status);
    if (watch == nullptr) return false;
    char* uuid = jack_get_uuid_for_client_name(watch, name.c_str());
    const bool there = uuid != nullptr;
    if (uuid != nullptr) jack_free(uuid);
    jack_client_close(watch);
    return there;
}

class TembrixNsmTest : public TembrixProgramTest {
protected:
    void SetUp() override {
        TembrixProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        session = folder / "session" / kClientId;
    }
    std::vector<std::string> environment(const FakeNsmServer& nsm) const { return {"NSM_URL=" + nsm.url()}; }
    // The paths of what the program told nsm, after the announce and but for status messages.
    static Strings told(FakeNsmServer& nsm) {
        Strings paths;
        for (const auto& r : nsm.received())
            if (r.path != "/nsm/server/announce" && r.path != "/nsm/client/message") paths.push_back(r.path);
        return paths;
    }
    static bool answered(FakeNsmServer& nsm, const std::string& request, std::size_t count = 1) {
        FakeNsmServer::Received answer;
        return nsm.waitForAnswer(request, answer, count) && answer.path == "/reply";
    }
    std::string sessionFile(const char* name) const { return test::readFile(session / name); }
    std::string errors() const { return readFile(folder / "stderr.txt"); }

    fs::path session;
};

TEST_F(TembrixNsmTest, ItJoinsBeforeJackOpensAFreshFolderSavesReportsDirtyHidesWhileRelayingAndQuits) {
    FakeNsmServer nsm(":server-control:optional-gui:", false);  // the test answers the announce
    ASSERT_TRUE(nsm.ok());
    {
        Program program(folder, {}, "stderr.txt", environment(nsm));
        ASSERT_TRUE(nsm.waitFor("/nsm/server/announce")) << errors();
        const auto announce = nsm.receivedAt("/nsm/server/announce").front();
        EXPECT_EQ(announce.args, (Strings{"Tembrix", ":dirty:message:optional-gui:", "tembrix", "1", "2",
                                          std::to_string(program.pid())}));
        // Until the session's open no JACK client is there, under either name.
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(program.running()) << errors();
        EXPECT_FALSE(jackClientThere("Tembrix"));
        EXPECT_FALSE(jackClientThere(kClientId));
        EXPECT_FALSE(fs::exists(session));

        ASSERT_TRUE(nsm.answerAnnounce());
        ASSERT_TRUE(nsm.send("/nsm/client/open", {session.string(), "song", kClientId}));
        ASSERT_TRUE(answered(nsm, "/nsm/client/open")) << errors();
        ASSERT_TRUE(connectProbe(kClientId)) << "the JACK client is named by the client id";
        EXPECT_TRUE(jackClientThere(kClientId));
        EXPECT_FALSE(jackClientThere("Tembrix"));
        for (const char* file : {"settings.txt", "just5.tux", "gm.lis", "blah.dbg"})
            EXPECT_TRUE(fs::exists(session / file)) << file << " is not in the session's folder";
        EXPECT_NE(sessionFile("settings.txt").find("in_port_name  = Tembrix In"), std::string::npos)
            << "a first start's settings";
        ASSERT_TRUE(nsm.waitFor("/nsm/client/gui_is_shown"));
        EXPECT_EQ(told(nsm), (Strings{"/reply", "/nsm/client/is_clean", "/nsm/client/gui_is_shown"}));

        probe->queue({0xC5, 5});  // a program change from the keyboard: the patch, unsaved
        ASSERT_TRUE(nsm.waitFor("/nsm/client/is_dirty")) << programLog();
        ASSERT_TRUE(nsm.send("/nsm/client/save"));
        ASSERT_TRUE(answered(nsm, "/nsm/client/save"));
        EXPECT_NE(sessionFile("settings.txt").find("gm_patch      =    5\n"), std::string::npos);
        EXPECT_EQ(nsm.receivedAt("/nsm/client/is_clean").size(), 2u);

        // Hidden, it relays on: the note played meanwhile is in the take.
        ASSERT_TRUE(nsm.send("/nsm/client/hide_optional_gui"));
        ASSERT_TRUE(nsm.waitFor("/nsm/client/gui_is_hidden"));
        ASSERT_TRUE(nsm.waitFor("/nsm/client/is_dirty", 2)) << "the hidden window is what a save keeps";
        probe->queue({0x90, 64, 80});
        ASSERT_TRUE(nsm.send("/nsm/client/save"));
        ASSERT_TRUE(answered(nsm, "/nsm/client/save", 2));
        EXPECT_NE(sessionFile("settings.txt").find("gui_shown     =    0\n"), std::string::npos);
        ASSERT_TRUE(nsm.send("/nsm/client/show_optional_gui"));
        ASSERT_TRUE(nsm.waitFor("/nsm/client/gui_is_shown", 2));
        ASSERT_TRUE(nsm.send("/nsm/client/hide_optional_gui"));
        ASSERT_TRUE(nsm.waitFor("/nsm/client/gui_is_hidden", 2));
        probe->queue({0xC5, 7});                              // changed again, not saved: the quit keeps it out
        ASSERT_TRUE(nsm.waitFor("/nsm/client/is_dirty", 4));  // the patch, the hiding, the showing, this
        std::this_thread::sleep_for(200ms);

        program.signal(SIGTERM);  // the session's quit
        EXPECT_EQ(program.waitExit(10s), 0) << errors();
    }
    EXPECT_NE(sessionFile("settings.txt").find("gm_patch      =    5\n"), std::string::npos) << "nothing saved at quit";
    const std::vector<std::string> takes = takesIn(session);
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_NE(test::readFile(session / "takes" / takes[0]).find("94 5:4 50"), std::string::npos)
        << "the note played while hidden";
    EXPECT_NE(sessionFile("blahq.hp").find("84 5:4 40"), std::string::npos) << "the quit let go of it";
    EXPECT_NE(sessionFile("blah.dbg").find("CTembrixDlg::OnCancel() with m_bPumping 1."), std::string::npos);

    // The session's next start: the window stays hidden, as saved, and it relays from the start.
    // What a message box would say (a ticked tuning file that does not load) goes to the session
    // manager: a box would pop up unasked, and stop the dialog until someone closed it.
    std::ofstream(session / "settings.txt", std::ios::app) << "out_port_name = Tembrix Out\ntune_file = broken.tux\n";
    std::ofstream(session / "broken.tux") << "not a tuning\n";
    FakeNsmServer next;
    next.openOnAnnounce(session.string(), "song", kClientId);
    Program program(folder, {}, "stderr.txt", environment(next));
    ASSERT_TRUE(answered(next, "/nsm/client/open")) << errors();
    ASSERT_TRUE(connectProbe(kClientId));
    ASSERT_TRUE(next.waitFor("/nsm/client/gui_is_hidden"));
    EXPECT_TRUE(next.receivedAt("/nsm/client/gui_is_shown").empty());
    probe->queue({0x90, 67, 80});
    EXPECT_TRUE(hears({0x97, 67, 80}, 10s)) << "no G while hidden" << programLog();
    bool toldNotLoaded = false;
    for (const auto& m : next.receivedAt("/nsm/client/message"))
        toldNotLoaded = toldNotLoaded || m.args.at(1).rfind("Not loaded: ", 0) == 0;
    EXPECT_TRUE(toldNotLoaded) << errors();
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(10s), 0) << errors();
}

// Without a window there is no optional GUI to offer: the session manager's other requests are
// served as with one.
TEST_F(TembrixNsmTest, WithoutAWindowItOffersNoGuiAndSavesAndQuitsAsWithOne) {
    FakeNsmServer nsm;
    nsm.openOnAnnounce(session.string(), "song", kClientId);
    Program program(folder, {"--no-gui", "--name", "Mine"}, "stderr.txt", environment(nsm));
    ASSERT_TRUE(answered(nsm, "/nsm/client/open")) << errors();
    EXPECT_EQ(nsm.receivedAt("/nsm/server/announce").front().args.at(1), ":dirty:message:");
    ASSERT_TRUE(connectProbe(kClientId)) << errors();
    EXPECT_NE(errors().find("Under the session manager the JACK client is named Tembrix.nTEST, not Mine."),
              std::string::npos)
        << errors();
    ASSERT_TRUE(nsm.waitFor("/nsm/client/is_clean"));
    ASSERT_TRUE(nsm.send("/nsm/client/hide_optional_gui"));
    ASSERT_TRUE(nsm.send("/nsm/client/save"));
    ASSERT_TRUE(answered(nsm, "/nsm/client/save"));
    EXPECT_TRUE(nsm.receivedAt("/nsm/client/gui_is_hidden").empty());
    EXPECT_EQ(sessionFile("settings.txt").find("gui_shown"), std::string::npos);
    // What it says on its standard error stream, the session manager hears.
    bool toldRelaying = false;
    ASSERT_TRUE(test::waitFor(
        [&] {
            for (const auto& m : nsm.receivedAt("/nsm/client/message"))
                toldRelaying = toldRelaying || m.args.at(1).rfind("relaying input ", 0) == 0;
            return toldRelaying;
        },
        10s))
        << errors();
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(10s), 0) << errors();
}

TEST_F(TembrixNsmTest, RefusedByTheSessionManagerItRunsAsWithoutOne) {
    FakeNsmServer nsm(":optional-gui:", false);
    std::thread refuse([&] {
        if (nsm.waitFor("/nsm/server/announce")) nsm.refuseAnnounce(-3, "no Tembrix in this session");
    });
    Program program(folder, {"--no-gui"}, "stderr.txt", environment(nsm));
    refuse.join();
    ASSERT_TRUE(connectProbe("Tembrix")) << errors();
    EXPECT_NE(errors().find("the session manager refused Tembrix: no Tembrix in this session; Tembrix goes on "
                            "without it."),
              std::string::npos)
        << errors();
    EXPECT_TRUE(fs::exists(folder / "blah.dbg")) << "the folder it was started in";
    EXPECT_FALSE(fs::exists(session));
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(10s), 0) << errors();
}

}  // namespace
}  // namespace tembrix
