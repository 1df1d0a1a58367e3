#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The client side of the NSM session management protocol (API 1.2), over OSC with liblo: the
// announce and the session manager's answer, its requests (open, save, show and hide the
// optional GUI) and what the client tells it (replies, dirty and clean, the GUI's state, status
// messages). It knows nothing of what the program does with a request.
//
// Threads: liblo's server thread receives; it only queues each request and calls the wake
// function (under the client's lock, so it never runs once setWake has cleared it). Everything
// else may be called from any thread; the program calls it from its main (dialog's) thread.
// Sends go out from the socket that sent the announce, as the protocol asks.
namespace tembrix::session {

// The protocol's error codes (replies to open and save).
inline constexpr int kErrGeneral = -1;
inline constexpr int kErrNotNow = -8;
inline constexpr int kErrBadProject = -9;
inline constexpr int kErrCreateFailed = -10;

// The protocol's version this client speaks.
inline constexpr int kApiMajor = 1;
inline constexpr int kApiMinor = 2;

// What the session manager asks, in the order it came.
struct Request {
    enum class Kind {
        kOpen,           // /nsm/client/open: path, displayName, clientId
        kSave,           // /nsm/client/save
        kShowGui,        // /nsm/client/show_optional_gui
        kHideGui,        // /nsm/client/hide_optional_gui
        kSessionLoaded,  // /nsm/client/session_is_loaded
    };
    Kind kind;
    std::string path;         // the folder (or file stem) the client keeps its data in
    std::string displayName;  // the session's name, to show the user
    std::string clientId;     // unique in the session: the name for the JACK client
};

// What the client announces.
struct Announce {
    std::string applicationName;  // the name the program would give its JACK client
    std::string capabilities;     // ":dirty:message:optional-gui:"
    std::string executableName;   // argv[0]
    int pid = 0;
};

// How the session manager answered the announce.
enum class Answer {
    kNone,      // nothing yet
    kAccepted,  // /reply "/nsm/server/announce": under session management from now on
    kRefused,   // /error "/nsm/server/announce"
};

class NsmClient {
public:
    NsmClient() = default;
    ~NsmClient();  // stops the server thread
    NsmClient(const NsmClient&) = delete;
    NsmClient& operator=(const NsmClient&) = delete;

    // Opens an OSC server on the protocol of url (NSM_URL, "osc.udp://host:port/"), starts its
    // thread and sends the announce to url from it. false, with error saying why, when url is no
    // OSC address or no server could be made; once only.
    bool announce(const std::string& url, const Announce& announce, std::string& error);

    // Waits until the announce is answered, at most timeout; the answer so far.
    Answer waitForAnswer(std::chrono::milliseconds timeout);
    // Waits at most timeout for the next request; none when it did not come.
    std::optional<Request> waitForRequest(std::chrono::milliseconds timeout);
    // The requests that came since the last take, oldest first.
    std::vector<Request> takeRequests();
    // Called on liblo's thread after each request is queued (null: none). Takes effect at once:
    // after setWake returns, the earlier function is never called again.
    void setWake(std::function<void()> wake);

    // The answer to the announce: the session manager's name and capabilities, or why it refused.
    std::string managerName() const;
    std::string refusal() const;
    // Whether the session manager's capabilities hold name (":optional-gui:" holds "optional-gui").
    bool serverCan(const std::string& name) const;

    // --- Told to the session manager (nothing before announce succeeded) ---
    void reply(const std::string& requestPath, const std::string& message);  // /reply path message
    void error(const std::string& requestPath, int code, const std::string& message);
    void dirty(bool dirty);                               // /nsm/client/is_dirty or is_clean
    void guiShown(bool shown);                            // /nsm/client/gui_is_shown or gui_is_hidden
    void message(int priority, const std::string& text);  // /nsm/client/message, priority 0-3

    // Called on liblo's thread for each message received.
    void received(const char* path, const std::vector<std::string>& strings);

private:
    void send(const char* path, void* message);  // an lo_message, freed here

    mutable std::mutex mutex_;  // guards everything below but the sockets
    std::condition_variable changed_;
    Answer answer_ = Answer::kNone;
    std::string managerName_, serverCapabilities_, refusal_;
    std::deque<Request> requests_;
    std::function<void()> wake_;

    std::mutex sendMutex_;     // one send at a time through the address
    void* address_ = nullptr;  // lo_address of the session manager
    void* thread_ = nullptr;   // lo_server_thread
};

}  // namespace tembrix::session
