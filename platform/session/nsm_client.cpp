/*
 * Talks OSC with a session manager through liblo. Announcing starts a server thread and sends the
 * announcement, and later replies and notices leave through the same server. Incoming messages
 * arrive on liblo's thread, where they become either the answer to the announcement or queued
 * requests, which other threads wait for or collect. mutex_ guards that incoming state and
 * sendMutex_ the sending. Requests are kept only after the manager has accepted the announcement.
 */
#include "platform/session/nsm_client.h"

#include <lo/lo.h>

#include "log/debug_log.h"
#include "platform/session/osc_server.h"

namespace tembrix::session {
namespace {

// Used to send the announcement and also to recognise its answer, as a reply or error names the
// path it answers in its first string.
constexpr const char* kAnnouncePath = "/nsm/server/announce";

// liblo reports its own faults (a port it cannot bind, a malformed packet) here, on whichever
// thread met them.
void onLoError(int number, const char* message, const char* where) {
    logPrintf("ERROR: OSC (liblo) %d: %s%s%s.\n", number, message != nullptr ? message : "",
              where != nullptr ? " at " : "", where != nullptr ? where : "");
}

// Every message the session manager sends, with its string arguments in order (the others, the
// error code of /error, are left out). liblo's arguments lie at 4-byte boundaries, short of the
// alignment of its lo_arg union: a string is read from its address, never through the union.
int onMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message, void* user) {
    std::vector<std::string> strings;
    for (int i = 0; i < argc; ++i)
        if (types[i] == LO_STRING || types[i] == LO_SYMBOL)
            strings.emplace_back(reinterpret_cast<const char*>(argv[i]));
    static_cast<NsmClient*>(user)->received(path, strings);
    // Zero tells liblo that the message has been handled.
    return 0;
}

}  // namespace

NsmClient::~NsmClient() {
    // Comes first, so that a message arriving while the thread stops cannot call into an owner
    // that is being torn down. The thread is then stopped before the address and the members its
    // handler uses go away.
    setWake({});
    if (thread_ != nullptr) {
        lo_server_thread_stop(thread_);
        lo_server_thread_free(thread_);
    }
    if (address_ != nullptr) lo_address_free(address_);
}

// True means the server thread runs and the announcement was handed to send(), which only logs a
// failure; whether the manager accepted comes from waitForAnswer(). On failure the reason is in
// error and nothing is kept, so another attempt is possible after all but "announced already".
bool NsmClient::announce(const std::string& url, const Announce& announce, std::string& error) {
    if (address_ != nullptr) {
        error = "announced already";
        return false;
    }
    lo_address address = lo_address_new_from_url(url.c_str());
    if (address == nullptr) {
        error = "NSM_URL " + url + " is no OSC address";
        return false;
    }
    // The protocol of NSM_URL, as the session manager reads the replies on it.
    lo_server_thread thread = newOscServerThread(lo_address_get_protocol(address), onLoError);
    if (thread == nullptr) {
        lo_address_free(address);
        error = "no OSC server could be made to speak to " + url;
        return false;
    }
    // A null path and null types match every message, so received() does the sorting.
    lo_server_thread_add_method(thread, nullptr, nullptr, onMessage, this);
    if (lo_server_thread_start(thread) != 0) {
        lo_server_thread_free(thread);
        lo_address_free(address);
        error = "the OSC server's thread did not start";
        return false;
    }
    // Stored only when no step can fail any more, since a non-null address_ marks the client as
    // announced. The exits above free what they made themselves.
    address_ = address;
    thread_ = thread;
    // The protocol fixes the order of these arguments.
    lo_message m = lo_message_new();
    lo_message_add_string(m, announce.applicationName.c_str());
    lo_message_add_string(m, announce.capabilities.c_str());
    lo_message_add_string(m, announce.executableName.c_str());
    lo_message_add_int32(m, kApiMajor);
    lo_message_add_int32(m, kApiMinor);
    lo_message_add_int32(m, announce.pid);
    send(kAnnouncePath, m);
    return true;
}

// Takes over the message and frees it in every case, also before the announcement, when nothing is
// sent. Sending from the server's own socket gives the manager the address to answer to.
void NsmClient::send(const char* path, void* message) {
    std::lock_guard<std::mutex> lock(sendMutex_);
    if (address_ != nullptr && thread_ != nullptr &&
        lo_send_message_from(address_, lo_server_thread_get_server(thread_), path, message) < 0)
        logPrintf("ERROR: OSC: %s did not go to the session manager: %s.\n", path, lo_address_errstr(address_));
    lo_message_free(message);
}

void NsmClient::received(const char* path, const std::vector<std::string>& strings) {
    const std::string at = path != nullptr ? path : "";
    // A missing argument reads as an empty string, so a short message cannot index past the end.
    const auto string = [&](std::size_t i) { return i < strings.size() ? strings[i] : std::string(); };
    std::lock_guard<std::mutex> lock(mutex_);
    if ((at == "/reply" || at == "/error") && string(0) == kAnnouncePath) {
        // The first answer stands; later ones are ignored.
        if (answer_ != Answer::kNone) return;
        answer_ = at == "/reply" ? Answer::kAccepted : Answer::kRefused;
        if (answer_ == Answer::kAccepted) {
            managerName_ = string(2);
            serverCapabilities_ = string(3);
        } else {
            // The error code is a number and was left out of the strings, so the text follows the
            // path directly at index 1.
            refusal_ = string(1);
        }
        changed_.notify_all();
        return;
    }
    // Requests count only under session management.
    if (answer_ != Answer::kAccepted) return;
    Request request{Request::Kind::kSave, {}, {}, {}};
    // An open request without exactly three strings matches no branch and is dropped.
    if (at == "/nsm/client/open" && strings.size() == 3)
        request = {Request::Kind::kOpen, strings[0], strings[1], strings[2]};
    else if (at == "/nsm/client/save")
        request.kind = Request::Kind::kSave;
    else if (at == "/nsm/client/show_optional_gui")
        request.kind = Request::Kind::kShowGui;
    else if (at == "/nsm/client/hide_optional_gui")
        request.kind = Request::Kind::kHideGui;
    else if (at == "/nsm/client/session_is_loaded")
        request.kind = Request::Kind::kSessionLoaded;
    else
        return;  // another reply, or a message of a later version of the protocol
    requests_.push_back(std::move(request));
    changed_.notify_all();
    // Runs on liblo's thread with mutex_ held, so the function may only signal another thread:
    // calling takeRequests() or setWake() from it would lock the mutex twice.
    if (wake_) wake_();
}

// Gives kNone on timeout. An answer that comes later is still kept, so the call can be repeated.
Answer NsmClient::waitForAnswer(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, timeout, [this] { return answer_ != Answer::kNone; });
    return answer_;
}

std::optional<Request> NsmClient::waitForRequest(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [this] { return !requests_.empty(); })) return std::nullopt;
    Request request = std::move(requests_.front());
    requests_.pop_front();
    return request;
}

// Does not wait; returns what has queued up, oldest first, or an empty list.
std::vector<Request> NsmClient::takeRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Request> taken(std::make_move_iterator(requests_.begin()), std::make_move_iterator(requests_.end()));
    requests_.clear();
    return taken;
}

// An empty function switches the wake off. As wake_ runs under the same mutex, the old function is
// no longer running when this returns. Requests already queued do not trigger the new one.
void NsmClient::setWake(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_ = std::move(wake);
}

std::string NsmClient::managerName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return managerName_;
}

std::string NsmClient::refusal() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refusal_;
}

bool NsmClient::serverCan(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The colons on both sides make only whole names match: in ":server-control:broadcast:" the
    // name "broadcast" is found but "control" is not. Before acceptance the list is empty and the
    // result is false.
    return serverCapabilities_.find(":" + name + ":") != std::string::npos;
}

void NsmClient::reply(const std::string& requestPath, const std::string& message) {
    lo_message m = lo_message_new();
    lo_message_add_string(m, requestPath.c_str());
    lo_message_add_string(m, message.c_str());
    send("/reply", m);
}

// The code goes between path and text, unlike in reply(), which has no number.
void NsmClient::error(const std::string& requestPath, int code, const std::string& message) {
    lo_message m = lo_message_new();
    lo_message_add_string(m, requestPath.c_str());
    lo_message_add_int32(m, code);
    lo_message_add_string(m, message.c_str());
    send("/error", m);
}

void NsmClient::dirty(bool dirty) { send(dirty ? "/nsm/client/is_dirty" : "/nsm/client/is_clean", lo_message_new()); }

void NsmClient::guiShown(bool shown) {
    send(shown ? "/nsm/client/gui_is_shown" : "/nsm/client/gui_is_hidden", lo_message_new());
}

void NsmClient::message(int priority, const std::string& text) {
    lo_message m = lo_message_new();
    lo_message_add_int32(m, priority);
    lo_message_add_string(m, text.c_str());
    send("/nsm/client/message", m);
}

}  // namespace tembrix::session
