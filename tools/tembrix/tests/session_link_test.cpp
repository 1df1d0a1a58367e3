// Tembrix's link to a session manager, in process, against a session manager of the test's own
// (platform/session/tests/fake_nsm_server.h) and the dialog's logic on a headless host: what it announces and
// takes from the open, and how it serves save, dirty and clean, and the optional GUI on the
// dialog's thread (message 1079); what the program says on its standard error stream reaches
// the session manager.
#include "tools/tembrix/session_link.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "log/debug_log.h"
#include "platform/session/tests/fake_nsm_server.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/headless_host.h"
#include "testing/temp_folder.h"
#include "testing/text_files.h"
#include "testing/wait_for.h"

namespace tembrix {
namespace {

using namespace std::chrono_literals;
using test::FakeNsmServer;
using Strings = std::vector<std::string>;

constexpr const char* kClientId = "Tembrix.nTEST";

class SessionLinkTest : public test::InTempFolder {
protected:
    void SetUp() override {
        InTempFolder::SetUp();
        ASSERT_TRUE(server.ok());
        server.openOnAnnounce(dir().string(), "song", kClientId);
        host.attach(&core);
        host.addTuningFile("just5.tux");
    }

    void join(bool withGui = true) {
        ASSERT_EQ(link.join(server.url(), "tembrix", withGui), SessionLink::Join::kJoined);
    }
    // Attaches the link to the dialog's logic, which has read settings.txt; whether the window
    // starts shown.
    bool attach() {
        core.readSettings();
        return link.attach(core, host, [this](bool shown) { windowShown.push_back(shown); });
    }
    // Sends path and serves it on this thread, the dialog's, once its message 1079 is queued.
    void request(const std::string& path, const Strings& args = {}) {
        const std::size_t before = sessionMessages();
        ASSERT_TRUE(server.send(path, args));
        ASSERT_TRUE(test::waitFor([&] { return sessionMessages() > before; }, 10s)) << path << " posted nothing";
        core.onUserMessage(dlg::kMsgSession);
    }
    std::size_t sessionMessages() {
        std::size_t n = 0;
        for (const HeadlessHost::Message& m : host.queued())
            if (m.kind == HeadlessHost::Kind::User && m.id == dlg::kMsgSession) ++n;
        return n;
    }
    // The paths of what the client told the session manager after the announce, in order.
    Strings told() {
        Strings paths;
        for (const auto& r : server.received())
            if (r.path != "/nsm/server/announce" && r.path != "/nsm/client/message") paths.push_back(r.path);
        return paths;
    }
    bool toldAtLeast(std::size_t n) {
        return test::waitFor([&] { return told().size() >= n; }, 10s);
    }

    FakeNsmServer server;
    HeadlessHost host;
    TembrixDlgCore core{host};
    SessionLink link;
    std::vector<bool> windowShown;  // every show (true) and hide (false) of the window
};

// Whether an optional GUI is offered and taken: announced only with a window, and taken only
// from a session manager that says it can show and hide one.
TEST_F(SessionLinkTest, TheJoinTakesTheSessionsFolderAndClientIdAndAnOptionalGuiOnlyWhereBothCan) {
    struct Case {
        bool withGui;
        const char* serverCaps;
        const char* announced;
        bool optional;
    };
    const Case cases[] = {
        {true, ":server-control:optional-gui:", ":dirty:message:optional-gui:", true},
        {true, ":server-control:", ":dirty:message:optional-gui:", false},
        {false, ":optional-gui:", ":dirty:message:", false},
    };
    for (const Case& c : cases) {
        FakeNsmServer nsm(c.serverCaps);
        nsm.openOnAnnounce("/sessions/song/" + std::string(kClientId), "song", kClientId);
        SessionLink other;
        ASSERT_EQ(other.join(nsm.url(), "/usr/bin/tembrix", c.withGui), SessionLink::Join::kJoined);
        EXPECT_TRUE(other.joined());
        EXPECT_EQ(other.folder(), "/sessions/song/Tembrix.nTEST");
        EXPECT_EQ(other.clientId(), kClientId);
        EXPECT_EQ(other.guiOptional(), c.optional) << c.serverCaps;
        const auto announces = nsm.receivedAt("/nsm/server/announce");
        ASSERT_EQ(announces.size(), 1u);
        EXPECT_EQ(announces[0].args,
                  (Strings{"Tembrix", c.announced, "/usr/bin/tembrix", "1", "2", std::to_string(::getpid())}));
    }
}

TEST_F(SessionLinkTest, SaveWritesTheSettingsAndTheSessionManagerHearsDirtyAndClean) {
    join();
    test::writeFile("settings.txt", "gm_patch = 3\ntune_file = just5.tux\n");
    EXPECT_TRUE(attach()) << "a session without gui_shown starts the window shown";
    ASSERT_TRUE(toldAtLeast(2));
    EXPECT_EQ(told(), (Strings{"/nsm/client/is_clean", "/nsm/client/gui_is_shown"})) << "the state it starts with";

    core.takePatchFromInput(5);  // a program change from the keyboard, as no handler makes it
    ASSERT_TRUE(toldAtLeast(3));
    EXPECT_EQ(told().back(), "/nsm/client/is_dirty");
    EXPECT_TRUE(test::readFile("settings.txt").starts_with("gm_patch = 3")) << "nothing saved by itself";

    request("/nsm/client/save");
    FakeNsmServer::Received answer;
    ASSERT_TRUE(server.waitForAnswer("/nsm/client/save", answer));
    EXPECT_EQ(answer.path, "/reply");
    EXPECT_NE(test::readFile("settings.txt").find("gm_patch      =    5\n"), std::string::npos);
    EXPECT_EQ(test::readFile("settings.txt").find("gui_shown"), std::string::npos) << "never shown or hidden";
    EXPECT_EQ(told(), (Strings{"/nsm/client/is_clean", "/nsm/client/gui_is_shown", "/nsm/client/is_dirty",
                               "/nsm/client/is_clean", "/reply"}));
    EXPECT_TRUE(host.messageBoxes.empty());
}

TEST_F(SessionLinkTest, HideAndShowMoveTheWindowAndAreKeptForTheNextStartOfTheSession) {
    join();
    test::writeFile("settings.txt", "tune_file = just5.tux\n");
    ASSERT_TRUE(attach());
    request("/nsm/client/hide_optional_gui");
    ASSERT_TRUE(toldAtLeast(4));
    EXPECT_EQ(windowShown, std::vector<bool>{false});
    EXPECT_EQ(told(), (Strings{"/nsm/client/is_clean", "/nsm/client/gui_is_shown", "/nsm/client/is_dirty",
                               "/nsm/client/gui_is_hidden"}))
        << "a hidden window is what save would keep";
    request("/nsm/client/save");
    ASSERT_TRUE(toldAtLeast(6));
    EXPECT_NE(test::readFile("settings.txt").find("gui_shown     =    0\n"), std::string::npos)
        << test::readFile("settings.txt");

    link.hideWindow();  // the close button: hidden as by the session manager, already so here
    request("/nsm/client/show_optional_gui");
    EXPECT_EQ(windowShown, (std::vector<bool>{false, false, true}));
    ASSERT_TRUE(toldAtLeast(9));
    EXPECT_EQ(told().back(), "/nsm/client/gui_is_shown");
    link.detach();

    // The session's next start: hidden, as saved.
    FakeNsmServer next;
    next.openOnAnnounce(dir().string(), "song", kClientId);
    SessionLink again;
    ASSERT_EQ(again.join(next.url(), "tembrix", true), SessionLink::Join::kJoined);
    HeadlessHost otherHost;
    TembrixDlgCore otherCore(otherHost);
    otherCore.readSettings();
    EXPECT_FALSE(again.attach(otherCore, otherHost, {}));
    ASSERT_TRUE(next.waitFor("/nsm/client/gui_is_hidden"));
    EXPECT_TRUE(next.receivedAt("/nsm/client/gui_is_shown").empty());
    again.detach();
}

// Without an optional GUI (no window, or a session manager that cannot show one) the window
// always shows and the requests to hide it are passed over.
TEST_F(SessionLinkTest, WithoutAnOptionalGuiTheWindowNeverHides) {
    join(false);
    test::writeFile("settings.txt", "gui_shown = 0\ntune_file = just5.tux\n");
    EXPECT_TRUE(attach());
    request("/nsm/client/hide_optional_gui");
    request("/nsm/client/save");
    FakeNsmServer::Received answer;
    ASSERT_TRUE(server.waitForAnswer("/nsm/client/save", answer));
    EXPECT_TRUE(windowShown.empty());
    EXPECT_TRUE(server.receivedAt("/nsm/client/gui_is_hidden").empty());
    EXPECT_TRUE(server.receivedAt("/nsm/client/gui_is_shown").empty());
    EXPECT_NE(test::readFile("settings.txt").find("gui_shown     =    0\n"), std::string::npos)
        << "what the file held stays";
}

TEST_F(SessionLinkTest, ASecondOpenAndASaveThatFailsAreAnsweredWithErrorsAndTheDialogGoesOn) {
    join();
    test::writeFile("settings.txt", "tune_file = just5.tux\n");
    attach();
    request("/nsm/client/open", {"/elsewhere", "other", "Tembrix.nOTHER"});
    FakeNsmServer::Received answer;
    ASSERT_TRUE(server.waitForAnswer("/nsm/client/open", answer));
    EXPECT_EQ(answer.path, "/error");
    EXPECT_EQ(answer.args.at(1), "-8");

    std::filesystem::remove("settings.txt");
    std::filesystem::create_directory("settings.txt");  // cannot be replaced by a file
    request("/nsm/client/save");
    ASSERT_TRUE(server.waitForAnswer("/nsm/client/save", answer));
    EXPECT_EQ(answer.path, "/error");
    EXPECT_EQ(answer.args.at(1), "-1");
    EXPECT_NE(answer.args.at(2).find("settings.txt"), std::string::npos) << answer.args.at(2);
    EXPECT_FALSE(host.result()) << "the dialog goes on";
}

// Requests that came before the dialog was there are served once it is (a window hidden so starts
// hidden); after it has ended, none is served and nothing is posted.
TEST_F(SessionLinkTest, RequestsWaitForTheDialogAndEndWithIt) {
    join();
    test::writeFile("settings.txt", "tune_file = just5.tux\n");
    ASSERT_TRUE(server.send("/nsm/client/hide_optional_gui"));
    ASSERT_TRUE(server.send("/nsm/client/save"));
    std::this_thread::sleep_for(100ms);  // taken by the link's client, which has no dialog to post to
    EXPECT_FALSE(attach()) << "hidden before it was shown";
    FakeNsmServer::Received answer;
    ASSERT_TRUE(server.waitForAnswer("/nsm/client/save", answer));
    EXPECT_EQ(answer.path, "/reply");
    EXPECT_EQ(windowShown, std::vector<bool>{false});
    EXPECT_NE(test::readFile("settings.txt").find("gui_shown     =    0\n"), std::string::npos);

    link.detach();
    ASSERT_TRUE(server.send("/nsm/client/save"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(sessionMessages(), 0u);
    core.onUserMessage(dlg::kMsgSession);  // a message posted before the end changes nothing
    EXPECT_EQ(server.receivedAt("/reply").size(), 1u);
}

TEST_F(SessionLinkTest, WhatTheProgramSaysOnStandardErrorReachesTheSessionManager) {
    join();
    errPrintf("tembrix: Waiting for JACK.\ntembrix: Relaying starts by itself.\n");
    errPrintf("ERROR: JACK: another JACK client is already named X.\n");
    ASSERT_TRUE(test::waitFor([&] { return server.receivedAt("/nsm/client/message").size() >= 4; }, 10s));
    std::vector<Strings> messages;
    for (const auto& r : server.receivedAt("/nsm/client/message")) messages.push_back(r.args);
    const std::vector<Strings> expected = {
        {"1", "in the session \"song\" of Fake NSM, as Tembrix.nTEST."},
        {"1", "Waiting for JACK."},
        {"1", "Relaying starts by itself."},
        {"3", "ERROR: JACK: another JACK client is already named X."},
    };
    EXPECT_EQ(messages, expected);
}

// An open without a path is refused, and the next one is taken.
TEST(SessionLinkOpen, AnOpenWithoutAPathIsAnsweredWithAnErrorAndTheNextOneTaken) {
    FakeNsmServer server;
    server.openOnAnnounce("", "song", kClientId);
    std::thread again([&] {
        FakeNsmServer::Received answer;
        if (server.waitForAnswer("/nsm/client/open", answer, 1, 10s))
            server.send("/nsm/client/open", {"/sessions/song/Tembrix.nTEST", "song", kClientId});
    });
    SessionLink link;
    EXPECT_EQ(link.join(server.url(), "tembrix", true), SessionLink::Join::kJoined);
    again.join();
    EXPECT_EQ(link.folder(), "/sessions/song/Tembrix.nTEST");
    const auto errors = server.receivedAt("/error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].args, (Strings{"/nsm/client/open", "-9", "Tembrix needs a path and a client id to open."}));
}

TEST(SessionLinkWithout, ARefusalOrAnAddressThatIsNoOscUrlLeavesTembrixWithoutASessionManager) {
    FakeNsmServer server(":optional-gui:", false);
    ASSERT_TRUE(server.ok());
    std::thread refuse([&] {
        if (server.waitFor("/nsm/server/announce", 1, 10s)) server.refuseAnnounce(-3, "no Tembrix here");
    });
    SessionLink link;
    EXPECT_EQ(link.join(server.url(), "tembrix", true), SessionLink::Join::kWithout);
    refuse.join();
    EXPECT_FALSE(link.joined());
    SessionLink other;
    EXPECT_EQ(other.join("/tmp/not-an-osc-url", "tembrix", true), SessionLink::Join::kWithout);
}

}  // namespace
}  // namespace tembrix
