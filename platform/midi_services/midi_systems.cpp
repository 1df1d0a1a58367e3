/*
 * Probes the file system, the JACK server and the loaded JACK library to learn which MIDI systems
 * are in reach, and picks a hint for the user from the answers. probeMidiSystems gathers the facts
 * and pipewireAdvice decides on them alone, so the advice can be worked out for any MidiSystems
 * value.
 */
#include "platform/midi_services/midi_systems.h"

#include <dlfcn.h>
#include <jack/jack.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/midi_services/jack_client.h"

namespace tembrix::midisys {
namespace {

namespace fs = std::filesystem;

// True for whatever exists at path, a folder included. Through the error_code overload a failed
// lookup counts as absent instead of throwing.
bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

bool programOnPath(const char* program, const char* path) {
    if (path == nullptr) return false;
    const std::string dirs = path;
    // Empty parts are skipped, not taken as the current folder: in "/a::/b" start goes 0, 3, 4,
    // and the part at 3 is empty. The last part ends at size(), which puts start one past it and
    // ends the loop.
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// The file the dynamic linker took jack_client_open from.
bool jackLibraryIsPipewire() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&jack_client_open), &info) == 0 || info.dli_fname == nullptr) return false;
    // Searches the whole path, folders included, because PipeWire's library has the plain name
    // libjack.so.0.
    return std::string(info.dli_fname).find("pipewire") != std::string::npos;
}

}  // namespace

bool pipewireJackIn(const std::vector<fs::path>& libRoots, const char* path) {
    const fs::path library = fs::path("pipewire-0.3") / "jack" / "libjack.so.0";
    for (const fs::path& root : libRoots) {
        if (isFile(root / library)) return true;
        std::error_code error;
        // A root that is missing or cannot be read sets error and yields an end iterator, so the
        // loop is skipped and the next root is tried.
        for (const auto& entry : fs::directory_iterator(root, error)) {
            std::error_code typeError;
            if (entry.is_directory(typeError) && isFile(entry.path() / library)) return true;
        }
    }
    return programOnPath("pw-jack", path);
}

MidiSystems probeMidiSystems() {
    MidiSystems systems;
    systems.alsaSequencer = ::access("/dev/snd/seq", R_OK | W_OK) == 0;
    systems.jackServer = jackServerRunning();
    systems.pipewireJackInstalled = pipewireJackIn({"/usr/lib", "/usr/lib64", "/usr/local/lib"}, std::getenv("PATH"));
    systems.usingPipewireJack = jackLibraryIsPipewire();
    return systems;
}

std::string pipewireAdvice(const MidiSystems& systems) {
    if (systems.jackServer) return "";
    // Tested before pipewireJackInstalled: a process already on PipeWire's library needs the
    // server started, and pw-jack would change nothing for it.
    if (systems.usingPipewireJack)
        return "Tembrix runs on PipeWire's JACK library, but no PipeWire server answers: start PipeWire "
               "(and its session manager, WirePlumber) first.\n";
    if (!systems.pipewireJackInstalled) return "";
    return "No JACK server is running, but PipeWire's JACK library is installed: if PipeWire is your sound "
           "server, start Tembrix through it as \"pw-jack tembrix\", so that its MIDI ports and the built-in "
           "synth live in PipeWire's graph.\n";
}

}  // namespace tembrix::midisys
