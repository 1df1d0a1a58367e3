/*
 * Takes the program through a session manager's protocol in two stages. join blocks until a usable
 * open comes and leaves it unanswered, so acceptOpen or refuseOpen has to follow. After attach,
 * the session client's wake posts a message to the dialog, and serve takes the queued requests
 * there and acts on them. Lines for standard error go their own way, through the static tee, which
 * finds the client by a global under a mutex.
 */
#include "tools/tembrix/session_link.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <iterator>
#include <mutex>

#include "log/debug_log.h"
#include "platform/midi_services/jack_client.h"
#include "relay/core/dialog_ids.h"
#include "tools/tembrix/stop_signals.h"

namespace tembrix {
namespace {

using namespace std::chrono_literals;
using session::Request;

constexpr const char* kOpenPath = "/nsm/client/open";
constexpr const char* kSavePath = "/nsm/client/save";

// Nothing sets it back, so once a signal has come, a later join that gets past its announce ends
// too.
std::atomic<bool> signalled{false};
extern "C" void onSignalWhileJoining(int) { signalled.store(true); }

// The session client the standard error stream's tee tells, and the lock that keeps it from
// going while a line is told.
std::mutex teeMutex;
// Read and written only under teeMutex; null means there is no session client to tell.
session::NsmClient* teeClient = nullptr;

}  // namespace

// A tee call under way holds teeMutex, so the destructor waits for it before client_ goes. The
// comparison leaves the global alone when it points at another link's client.
SessionLink::~SessionLink() {
    setErrorTee(nullptr);
    std::lock_guard<std::mutex> lock(teeMutex);
    if (teeClient == &client_) teeClient = nullptr;
}

SessionLink::Join SessionLink::join(const std::string& url, const std::string& executable, bool withGui) {
    const char* without = "; Tembrix goes on without it.\n";
    session::Announce announce{midisys::kDefaultJackClientName,
                               withGui ? ":dirty:message:optional-gui:" : ":dirty:message:", executable,
                               static_cast<int>(::getpid())};
    std::string error;
    // rfind from position 0 tests the prefix alone. With error set, the next condition does not
    // call announce at all.
    if (url.rfind("osc.", 0) != 0) error = "NSM_URL " + url + " is no OSC address";
    if (!error.empty() || !client_.announce(url, announce, error)) {
        errPrintf("tembrix: the session manager cannot be reached: %s%s", error.c_str(), without);
        return Join::kWithout;
    }
    // The handler stays until join returns by whichever way, then the earlier ones come back.
    StopSignals signals(onSignalWhileJoining);  // a stopping signal only marks that one came
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
    session::Answer answer = session::Answer::kNone;
    // Waiting in slices of 50 ms lets a signal be noticed soon, as the handler itself wakes
    // nothing here. The steady clock keeps the limit right when the system time is changed.
    while (answer == session::Answer::kNone && !signalled.load() && std::chrono::steady_clock::now() < deadline)
        answer = client_.waitForAnswer(50ms);
    // Tested before the answer, so a signal wins over an answer that came in the same slice.
    if (signalled.load()) return Join::kEnded;
    if (answer == session::Answer::kRefused) {
        errPrintf("tembrix: the session manager refused Tembrix: %s%s", client_.refusal().c_str(), without);
        return Join::kWithout;
    }
    if (answer == session::Answer::kNone) {
        errPrintf("tembrix: the session manager at %s did not answer within %d s%s", url.c_str(),
                  kAnswerTimeoutMs / 1000, without);
        return Join::kWithout;
    }
    // Under session management from here on: the JACK client waits for the open, however long.
    logPrintf("Under the session manager %s; waiting for its open.\n", client_.managerName().c_str());
    for (;;) {
        if (signalled.load()) return Join::kEnded;
        const std::optional<Request> request = client_.waitForRequest(50ms);
        if (!request) continue;
        if (request->kind != Request::Kind::kOpen) continue;  // nothing to save or show yet
        // Only this open is turned down; the loop goes on, and a later open with both values is
        // taken.
        if (request->path.empty() || request->clientId.empty()) {
            client_.error(kOpenPath, session::kErrBadProject, "Tembrix needs a path and a client id to open.");
            continue;
        }
        folder_ = request->path;
        clientId_ = request->clientId;
        sessionName_ = request->displayName;
        break;
    }
    guiOptional_ = withGui && client_.serverCan("optional-gui");
    joined_ = true;
    {
        // The client is set before the tee is installed, so the first line has a receiver. The
        // block gives the lock back before errPrintf below, since tee takes the same mutex, which
        // is not recursive.
        std::lock_guard<std::mutex> lock(teeMutex);
        teeClient = &client_;
    }
    setErrorTee(&SessionLink::tee);
    errPrintf("tembrix: in the session \"%s\" of %s, as %s.\n", sessionName_.c_str(), client_.managerName().c_str(),
              clientId_.c_str());
    return Join::kJoined;
}

void SessionLink::acceptOpen(const std::string& text) {
    logPrintf("Session open: %s\n", text.c_str());
    client_.reply(kOpenPath, text);
}

void SessionLink::refuseOpen(int code, const std::string& text) { client_.error(kOpenPath, code, text); }

bool SessionLink::attach(TembrixDlgCore& core, DialogHost& host, std::function<void(bool shown)> showWindow) {
    core_ = &core;
    host_ = &host;
    showWindow_ = std::move(showWindow);
    core.setSessionHandler([this] { serve(); });
    // detach does not remove this listener; the null test is what silences it afterwards.
    core.addDirtyListener([this](bool dirty) {
        if (core_ != nullptr) client_.dirty(dirty);
    });
    // The listener hears changes from now on only, so the present state is told once.
    client_.dirty(core.settingsDirty());
    const bool shown = !guiOptional_ || core.settings().guiShown.value_or(true);
    if (guiOptional_) client_.guiShown(shown);
    // Set before serve, so no request falls between: one queued earlier is taken by serve below,
    // one that comes later posts a message.
    client_.setWake([this] { host_->postUserMessage(dlg::kMsgSession); });
    serve();  // what came before, which may have hidden or shown the window already
    // Read again, not taken from shown: a hide request waiting in the queue makes serve set
    // guiShown to false after shown was worked out as true.
    return !guiOptional_ || core.settings().guiShown.value_or(true);
}

void SessionLink::detach() {
    // The wake goes first because it uses host_ without a null test.
    client_.setWake({});
    if (core_ != nullptr) core_->setSessionHandler({});
    core_ = nullptr;
    host_ = nullptr;
    showWindow_ = {};
}

void SessionLink::serve() {
    if (core_ == nullptr) return;
    for (const Request& request : client_.takeRequests()) {
        switch (request.kind) {
        case Request::Kind::kOpen:  // no ":switch:": one session per start
            client_.error(kOpenPath, session::kErrNotNow,
                          "Tembrix cannot switch to another session while it runs; start it anew there.");
            break;
        case Request::Kind::kSave: {
            std::string error;
            // Both outcomes are answered under the save's path, so the session manager learns of a
            // failed write as well.
            if (core_->writeSettings(error) == 0) {
                logPrintf("Saved the settings for the session manager.\n");
                client_.reply(kSavePath, "Tembrix saved settings.txt.");
            } else {
                logPrintf("ERROR: %s\n", error.c_str());
                client_.error(kSavePath, session::kErrGeneral, error);
            }
            break;
        }
        case Request::Kind::kShowGui:
        case Request::Kind::kHideGui:
            if (guiOptional_) setShown(request.kind == Request::Kind::kShowGui);
            break;
        case Request::Kind::kSessionLoaded: logPrintf("The session is loaded.\n"); break;
        }
    }
}

// Requests and the close button both end here, so window, settings and session manager agree. The
// setting is changed before noteSettingsChange is called.
void SessionLink::setShown(bool shown) {
    if (core_ == nullptr) return;
    if (showWindow_) showWindow_(shown);
    core_->settings().guiShown = shown;
    core_->noteSettingsChange();
    client_.guiShown(shown);
}

// Each line, without the "tembrix: " that starts it; an error the most important.
void SessionLink::tee(const char* text, std::size_t n) {
    std::lock_guard<std::mutex> lock(teeMutex);
    if (teeClient == nullptr) return;
    const std::string all(text, n);
    // For "tembrix: a\nERROR: b" the first pass ends at 10 and sends "a" with 1; the second finds
    // no line break, ends at 19 and sends "ERROR: b" with 3. Then at is 20 and the loop stops.
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(at, end - at);
        at = end + 1;
        // Cut before the ERROR test, so "tembrix: ERROR: x" counts as an error too.
        if (line.rfind("tembrix: ", 0) == 0) line.erase(0, 9);
        if (line.empty()) continue;
        teeClient->message(line.rfind("ERROR", 0) == 0 ? 3 : 1, line);
    }
}

}  // namespace tembrix
