// The NSM client against a session manager of the test's own (platform/session/tests/fake_nsm_server.h): what
// the announce carries, how the answer is taken, the requests in their order with a wake for
// each, and what the client tells the session manager.
#include "platform/session/nsm_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/session/tests/fake_nsm_server.h"

namespace tembrix::session {
namespace {

using namespace std::chrono_literals;
using test::FakeNsmServer;
using Strings = std::vector<std::string>;

// The fields are filled by position, so the order follows Announce's members: application name,
// capabilities, executable name, pid. The fixed pid 4242 lets the tests compare the sent arguments
// exactly.
Announce tembrixAnnounce() { return {"Tembrix", ":dirty:message:optional-gui:", "tembrix", 4242}; }

// Each test gets a fresh server and client. The announce is a separate step rather than part of
// SetUp, so a test can set up the client first, as the wake test does.
class NsmClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.ok()); }
    void announce() {
        std::string error;
        // A failed ASSERT here leaves only this helper; the test that called it runs on.
        ASSERT_TRUE(client.announce(server.url(), tembrixAnnounce(), error)) << error;
        ASSERT_EQ(client.waitForAnswer(10s), Answer::kAccepted);
    }

    // The server is declared before the client, so it is destroyed after it and is still there
    // while the client stops its own thread.
    FakeNsmServer server;
    NsmClient client;
};

TEST_F(NsmClientTest, TheAnnounceSaysWhoItIsAndTheAnswerPutsItUnderSessionManagement) {
    announce();
    const auto announces = server.receivedAt("/nsm/server/announce");
    ASSERT_EQ(announces.size(), 1u);
    // The fake server records numbers as decimal text. Between the executable's name and the pid
    // come the API version's two numbers, 1 and 2.
    EXPECT_EQ(announces[0].args, (Strings{"Tembrix", ":dirty:message:optional-gui:", "tembrix", "1", "2", "4242"}));
    EXPECT_EQ(client.managerName(), "Fake NSM");
    EXPECT_TRUE(client.serverCan("optional-gui"));
    EXPECT_TRUE(client.serverCan("server-control"));
    EXPECT_FALSE(client.serverCan("broadcast"));
    EXPECT_FALSE(client.serverCan("optional"));  // a whole name between colons only
    std::string error;
    EXPECT_FALSE(client.announce(server.url(), tembrixAnnounce(), error)) << "once only";
}

TEST_F(NsmClientTest, RequestsComeInTheirOrderEachWithAWakeUntilTheWakeIsCleared) {
    std::atomic<int> wakes{0};
    // Set before the announce so that no request can come without its wake. It runs on liblo's
    // thread while the test reads the count, hence the atomic.
    client.setWake([&] { ++wakes; });
    announce();
    ASSERT_TRUE(server.send("/nsm/client/open", {"/sessions/song/Tembrix.nABC", "song", "Tembrix.nABC"}));
    // This also takes the request off the queue: the kinds gathered further down begin with the
    // save, not with this open.
    const std::optional<Request> came = client.waitForRequest(10s);
    ASSERT_TRUE(came);
    const Request open = came.value_or(Request{Request::Kind::kSave, {}, {}, {}});
    EXPECT_EQ(open.kind, Request::Kind::kOpen);
    EXPECT_EQ(open.path, "/sessions/song/Tembrix.nABC");
    EXPECT_EQ(open.displayName, "song");
    EXPECT_EQ(open.clientId, "Tembrix.nABC");

    // Six messages, five of them known. The unknown one goes before the last save, so once that
    // save has come the unknown one has had its turn.
    for (const char* path : {"/nsm/client/save", "/nsm/client/hide_optional_gui", "/nsm/client/show_optional_gui",
                             "/nsm/client/session_is_loaded", "/nsm/client/no_such_request", "/nsm/client/save"})
        ASSERT_TRUE(server.send(path));
    std::vector<Request::Kind> kinds;
    const auto end = std::chrono::steady_clock::now() + 10s;
    // takeRequests may return nothing or several at once, so the loop gathers until five have come
    // or ten seconds have passed.
    while (kinds.size() < 5 && std::chrono::steady_clock::now() < end)
        for (const Request& r : client.takeRequests()) kinds.push_back(r.kind);
    using K = Request::Kind;
    EXPECT_EQ(kinds, (std::vector<K>{K::kSave, K::kHideGui, K::kShowGui, K::kSessionLoaded, K::kSave}))
        << "an unknown message is passed over";
    // One for the open and five for the requests just gathered; the unknown message adds none.
    EXPECT_EQ(wakes.load(), 6) << "one wake per request";

    // The lambda holds wakes by reference, and the client, a member of the fixture, outlives that
    // local.
    client.setWake({});
    ASSERT_TRUE(server.send("/nsm/client/save"));
    // Waiting for the request shows that it was queued, so an unchanged count means the wake was
    // not called rather than that nothing had come yet.
    ASSERT_TRUE(client.waitForRequest(10s));
    EXPECT_EQ(wakes.load(), 6) << "no wake once cleared";
}

TEST_F(NsmClientTest, WhatTheClientTellsReachesTheSessionManagerFromTheAnnouncesSocket) {
    announce();
    client.reply("/nsm/client/open", "Tembrix works in /x");
    client.error("/nsm/client/save", kErrGeneral, "the disk is full");
    client.dirty(true);
    client.dirty(false);
    client.guiShown(false);
    client.guiShown(true);
    client.message(2, "Waiting for JACK");
    // The message is the last thing sent, so its arrival stands for that of everything before it.
    ASSERT_TRUE(server.waitFor("/nsm/client/message"));
    const std::vector<std::pair<std::string, Strings>> expected = {
        {"/nsm/server/announce", {"Tembrix", ":dirty:message:optional-gui:", "tembrix", "1", "2", "4242"}},
        {"/reply", {"/nsm/client/open", "Tembrix works in /x"}},
        {"/error", {"/nsm/client/save", "-1", "the disk is full"}},
        {"/nsm/client/is_dirty", {}},
        {"/nsm/client/is_clean", {}},
        {"/nsm/client/gui_is_hidden", {}},
        {"/nsm/client/gui_is_shown", {}},
        {"/nsm/client/message", {"2", "Waiting for JACK"}},
    };
    // The arrival times are dropped, leaving path and arguments to compare in the order received.
    std::vector<std::pair<std::string, Strings>> got;
    for (const auto& r : server.received()) got.emplace_back(r.path, r.args);
    EXPECT_EQ(got, expected);
}

TEST(NsmClientAnswers, ARefusalOrNoAnswerLeavesItWithoutSessionManagementAndItsRequestsUntaken) {
    FakeNsmServer server(":optional-gui:", false);
    ASSERT_TRUE(server.ok());
    NsmClient client;
    std::string error;
    ASSERT_TRUE(client.announce(server.url(), tembrixAnnounce(), error)) << error;
    // The server can send only once it knows the client's address. It stores that under the same
    // lock as the recorded announce, so after this wait the sends below have a destination.
    ASSERT_TRUE(server.waitFor("/nsm/server/announce"));
    EXPECT_EQ(client.waitForAnswer(100ms), Answer::kNone);
    ASSERT_TRUE(server.send("/nsm/client/save"));  // before any answer: not under session management
    EXPECT_FALSE(client.waitForRequest(200ms));
    ASSERT_TRUE(server.refuseAnnounce(-3, "Tembrix is blacklisted here"));
    EXPECT_EQ(client.waitForAnswer(10s), Answer::kRefused);
    EXPECT_EQ(client.refusal(), "Tembrix is blacklisted here");
    ASSERT_TRUE(server.answerAnnounce());  // a late reply changes nothing
    ASSERT_TRUE(server.send("/nsm/client/save"));
    // The full wait also gives the late reply time to arrive before the answer is read once more,
    // without waiting, below.
    EXPECT_FALSE(client.waitForRequest(200ms));
    EXPECT_EQ(client.waitForAnswer(0ms), Answer::kRefused);
}

TEST(NsmClientAnswers, AnAddressThatIsNoOscUrlIsRefusedWithItsName) {
    for (const char* url : {"", "not a url", "http://localhost:80/"}) {
        // A new client for each address, since a client announces only once.
        NsmClient client;
        std::string error;
        EXPECT_FALSE(client.announce(url, tembrixAnnounce(), error)) << url;
        EXPECT_NE(error.find(std::string("NSM_URL ") + url), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace tembrix::session
