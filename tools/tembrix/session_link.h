#pragma once

#include <functional>
#include <string>

#include "platform/session/nsm_client.h"
#include "relay/core/dialog_host.h"
#include "relay/core/tembrix_dlg_core.h"

namespace tembrix {

// Tembrix under a session manager that speaks NSM (NSM_URL set in the environment), with the
// capabilities ":dirty:message:optional-gui:" (":dirty:message:" without a window):
// - join announces Tembrix before anything opens a JACK client and waits for the session's
//   open: its path becomes the work folder, its client id the JACK client's name;
// - save writes settings.txt as OK does, and the relay goes on;
// - the session manager hears dirty and clean as settingsDirty() changes and is saved;
// - show and hide the optional GUI show and hide the window (the relay goes on), and the window's
//   close button hides it; gui_shown in settings.txt keeps the state for the session's next
//   start, which starts the window hidden or shown as it was saved;
// - what Tembrix says on its standard error stream goes to the session manager as status
//   messages;
// - the session's quit, SIGTERM, ends Tembrix as Cancel does (the signals' own handling): the
//   take is kept, the settings are not saved.
// join runs on the main thread before the dialog; the rest on the dialog's thread, but for the
// session client's thread, which only queues a request and posts message 1079 to the dialog.
class SessionLink {
public:
    SessionLink() = default;
    ~SessionLink();  // stops telling the session manager what the program says
    SessionLink(const SessionLink&) = delete;
    SessionLink& operator=(const SessionLink&) = delete;

    enum class Join {
        kJoined,   // folder() and clientId() are the session's
        kWithout,  // no session manager (a bad NSM_URL, a refusal, no answer): said on stderr
        kEnded,    // SIGINT, SIGTERM or SIGHUP came while waiting: end, nothing is open yet
    };
    // How long the session manager has to answer the announce.
    static constexpr int kAnswerTimeoutMs = 10000;
    // Announces Tembrix to the session manager at url (NSM_URL) as executable (argv[0]), with an
    // optional GUI when withGui, and waits for the session's open.
    Join join(const std::string& url, const std::string& executable, bool withGui);
    bool joined() const { return joined_; }
    const std::string& folder() const { return folder_; }
    const std::string& clientId() const { return clientId_; }

    // The answer to the open: the folder is set up and ours, or why not (an error, code of the
    // protocol's).
    void acceptOpen(const std::string& text);
    void refuseOpen(int code, const std::string& text);

    // Dialog's thread, once the dialog's logic has started (initDialog): serves the session
    // manager's requests for core from now on. showWindow shows or hides the window (none
    // without one). Returns whether the window starts shown (gui_shown of the settings, when the
    // session manager takes an optional GUI; else always).
    bool attach(TembrixDlgCore& core, DialogHost& host, std::function<void(bool shown)> showWindow);
    void detach();  // the dialog has ended: no more requests are served
    // Whether the window may be hidden: a window to hide, and a session manager that can show it.
    bool guiOptional() const { return guiOptional_; }
    // Hides the window, as the session manager would (the close button under an optional GUI).
    void hideWindow() { setShown(false); }

private:
    void serve();
    void setShown(bool shown);
    static void tee(const char* text, std::size_t n);

    session::NsmClient client_;
    bool joined_ = false;
    bool guiOptional_ = false;
    std::string folder_, clientId_, sessionName_;
    TembrixDlgCore* core_ = nullptr;
    DialogHost* host_ = nullptr;
    std::function<void(bool)> showWindow_;
};

}  // namespace tembrix
