// An empty JACK client for the idle-cost comparison of jack_bench: one MIDI input port and a
// process callback that reads nothing; it runs until a signal ends it.
#include <jack/jack.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace {

int process(jack_nframes_t, void*) { return 0; }

}  // namespace

int main() {
    jack_status_t status;
    jack_client_t* client = jack_client_open("empty", JackNoStartServer, &status);
    if (client == nullptr) {
        std::fprintf(stderr, "jack_empty_client: no JACK server\n");
        return 1;
    }
    jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, process, nullptr);
    jack_activate(client);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    int received = 0;
    sigwait(&signals, &received);
    jack_client_close(client);
    return 0;
}
