#pragma once

// A session manager of the tests' own, speaking the server's side of the NSM protocol over OSC
// (liblo, UDP on a free port of this machine, found as the client finds its own): it records every message a client
// sends it, answers the announce (unless told not to), and sends the client the requests a test asks for, from the
// socket the client talks to. Header-only; the test links tembrix_session.
#include <lo/lo.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/session/osc_server.h"

namespace tembrix::test {

class FakeNsmServer {
public:
    // One message a client sent, its arguments as text (numbers in decimal), and when it came.
    struct Received {
        std::string path;
        std::vector<std::string> args;
        std::chrono::steady_clock::time_point at;
    };

    // capabilities: what the announce's reply says the server can do.
    explicit FakeNsmServer(std::string capabilities = ":server-control:optional-gui:", bool answer = true)
        : capabilities_(std::move(capabilities)), answer_(answer) {
        thread_ = session::newOscServerThread(LO_UDP, nullptr);
        if (thread_ == nullptr) return;
        lo_server_thread_add_method(thread_, nullptr, nullptr, &FakeNsmServer::onMessage, this);
        lo_server_thread_start(thread_);
    }
    ~FakeNsmServer() {
        if (thread_ != nullptr) {
            lo_server_thread_stop(thread_);
            lo_server_thread_free(thread_);
        }
        if (client_ != nullptr) lo_address_free(client_);
    }
    FakeNsmServer(const FakeNsmServer&) = delete;
    FakeNsmServer& operator=(const FakeNsmServer&) = delete;

    bool ok() const { return thread_ != nullptr; }
    // What NSM_URL says to a client: "osc.udp://host:port/".
    std::string url() const {
        char* text = lo_server_thread_get_url(thread_);
        std::string url = text != nullptr ? text : "";
        std::free(text);
        return url;
    }

    // Everything received so far, oldest first.
    std::vector<Received> received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    // The messages received at path, oldest first.
    std::vector<Received> receivedAt(const std::string& path) {
        std::vector<Received> found;
        for (Received& r : received())
            if (r.path == path) found.push_back(std::move(r));
        return found;
    }
    // Waits until count messages have come at path.
    bool waitFor(const std::string& path, std::size_t count = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (receivedAt(path).size() < count) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Waits until a /reply or /error came for the request at requestPath, and is it; count as
    // for waitFor.
    bool waitForAnswer(const std::string& requestPath, Received& answer, std::size_t count = 1,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            std::size_t seen = 0;
            for (Received& r : received()) {
                if ((r.path == "/reply" || r.path == "/error") && !r.args.empty() && r.args[0] == requestPath &&
                    ++seen == count) {
                    answer = std::move(r);
                    return true;
                }
            }
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Sends path with string arguments to the client that announced; false before any did.
    bool send(const std::string& path, const std::vector<std::string>& strings = {}) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (client_ == nullptr) return false;
        lo_message m = lo_message_new();
        for (const std::string& s : strings) lo_message_add_string(m, s.c_str());
        const int sent = lo_send_message_from(client_, lo_server_thread_get_server(thread_), path.c_str(), m);
        lo_message_free(m);
        return sent >= 0;
    }
    // Sends the client /nsm/client/open with these arguments right after the announce's answer,
    // as a session manager does. Before the client announces.
    void openOnAnnounce(const std::string& path, const std::string& displayName, const std::string& clientId) {
        std::lock_guard<std::mutex> lock(mutex_);
        openArgs_ = {path, displayName, clientId};
    }
    // The announce's refusal, for a server made with answer false.
    bool refuseAnnounce(int code, const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (client_ == nullptr) return false;
        const int sent = lo_send_from(client_, lo_server_thread_get_server(thread_), LO_TT_IMMEDIATE, "/error", "sis",
                                      "/nsm/server/announce", code, text.c_str());
        return sent >= 0;
    }
    // The announce's reply, for a server made with answer false.
    bool answerAnnounce() {
        return send("/reply", {"/nsm/server/announce", "Welcome to the test's session", "Fake NSM", capabilities_});
    }

private:
    // An argument's value; liblo's arguments lie at 4-byte boundaries, short of the alignment of
    // its lo_arg union, so they are copied rather than read through it.
    template <class T>
    static T valueAt(const lo_arg* arg) {
        T value;
        std::memcpy(&value, arg, sizeof value);
        return value;
    }

    static int onMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message message, void* user) {
        auto* self = static_cast<FakeNsmServer*>(user);
        Received r{path, {}, std::chrono::steady_clock::now()};
        for (int i = 0; i < argc; ++i) {
            switch (types[i]) {
            case LO_STRING:
            case LO_SYMBOL: r.args.emplace_back(reinterpret_cast<const char*>(argv[i])); break;
            case LO_INT32: r.args.push_back(std::to_string(valueAt<int32_t>(argv[i]))); break;
            case LO_FLOAT: r.args.push_back(std::to_string(valueAt<float>(argv[i]))); break;
            default: r.args.push_back(std::string("?") + types[i]); break;
            }
        }
        const bool announce = r.path == "/nsm/server/announce";
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->received_.push_back(r);
            if (announce) {  // replies go where the announce came from
                lo_address from = lo_message_get_source(message);
                if (self->client_ != nullptr) lo_address_free(self->client_);
                self->client_ = lo_address_new_with_proto(lo_address_get_protocol(from), lo_address_get_hostname(from),
                                                          lo_address_get_port(from));
            }
        }
        if (announce && self->answer_) {
            self->answerAnnounce();
            std::vector<std::string> open;
            {
                std::lock_guard<std::mutex> lock(self->mutex_);
                open = self->openArgs_;
            }
            if (!open.empty()) self->send("/nsm/client/open", open);
        }
        return 0;
    }

    std::string capabilities_;
    bool answer_;
    lo_server_thread thread_ = nullptr;
    std::mutex mutex_;  // guards received_, client_ and openArgs_
    std::vector<Received> received_;
    std::vector<std::string> openArgs_;
    lo_address client_ = nullptr;
};

}  // namespace tembrix::test
