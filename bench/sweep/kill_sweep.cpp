// kill -9 while relaying: the program (the dialog and --no-gui in turn) relays numbered notes
// from "Tembrix In" to "Tembrix Out" and is killed with SIGKILL at a random moment while it
// relays (0.05 to 3 s into the playing), or, every fifth round, at a random moment while it starts
// (when it may be recovering the journal the last kill left); then it is started again in the
// same folder. Every journal a kill leaves must come back exactly once, at the next start that
// gets as far as relaying, as takes/<stamp>-recovered[-N].hp holding the journal's very bytes,
// with its .mid beside it and no fault in its hex text; its notes must be the first ones the run
// played, in order. The loss of a kill: the notes played (and relayed) before it that its take
// does not hold, and how old the oldest of them was at the kill.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <thread>

#include "bench/sweep/sweep_clients.h"
#include "bench/sweep/sweep_processes.h"
#include "bench/sweep/sweep_report.h"
#include "bench/sweep/take_files.h"

namespace tembrix::sweep {

namespace {

using namespace std::chrono_literals;

// A journal a kill left, to be found as a take.
struct LeftJournal {
    std::string name;  // takes/<stamp>.journal
    std::string bytes;
    int round = 0;
    bool found = false;
};

// Whether take is the name journal's recovery may give: <stamp>-recovered.hp, -recovered-N.hp.
bool recoveredNameOf(const std::string& journal, const std::string& take) {
    const std::string stem = journal.substr(0, journal.size() - std::string(".journal").size());
    const std::string base = stem + "-recovered";
    if (take == base + ".hp") return true;
    if (!take.starts_with(base + "-") || !take.ends_with(".hp")) return false;
    const std::string number = take.substr(base.size() + 1, take.size() - base.size() - 4);
    return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const TakeFile* fileNamed(const std::vector<TakeFile>& files, const std::string& name) {
    for (const TakeFile& file : files)
        if (file.name == name) return &file;
    return nullptr;
}

class KillSweep {
public:
    KillSweep(const Options& options, Report& report)
        : options_(options),
          report_(report),
          moments_(options.seed),
          server_("tembrix-figures-" + std::to_string(::getpid()) + "-kill", options.periodFrames,
                  options.work / "jackd-kill.log"),
          folder_(options.work / "kill") {}

    void run() {
        if (!server_.start()) return report_.fault("kill: jackd did not start (" + server_.name() + ")");
        // A note-on about every 40 ms.
        const auto stride = static_cast<uint32_t>(std::lround(40.0 * 48.0 / options_.periodFrames));
        keys_ = std::make_unique<Keys>(server_.name(), "keys", stride, true);
        ears_ = std::make_unique<NoteListener>(server_.name(), "ears");
        if (!keys_->ok() || !ears_->ok()) return report_.fault("kill: the sweep's clients did not open");
        makeFolder(folder_, "in_port_name = Tembrix In\nout_port_name = Tembrix Out\ntune_file = just5.tux\n");
        for (round_ = 0; relayKills_ < options_.kills; ++round_) killRound(round_);
        finalRun();
        figures();
    }

private:
    fs::path logOf(int round) const { return options_.work / ("kill-round-" + std::to_string(round) + ".txt"); }

    // Waits for the program's ports: false (a fault) after 20 s or when it ended.
    bool waitForPorts(Program& program, int round) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            if (portThere(keys_->client(), "Tembrix:in") && portThere(keys_->client(), "Tembrix:out")) return true;
            if (!program.running()) break;
            std::this_thread::sleep_for(1ms);
        }
        report_.fault("kill round " + std::to_string(round) + ": the program's ports did not appear (" +
                      (program.running() ? "running" : "ended") + "); its stderr:\n" + tailOf(logOf(round), 12));
        return false;
    }

    void killRound(int round) {
        const bool withDialog = round % 2 == 1;
        const bool duringStart = round % 5 == 4;
        const uint64_t startUs = monotonicUs();
        Program program(options_.program, folder_, server_.name(), withDialog, {}, logOf(round));
        std::vector<PlayedNote> played;
        std::vector<HeardNote> heard;
        uint64_t killUs = 0;
        if (duringStart) {
            const int startMs = startupMs_.empty() ? 150 : static_cast<int>(startupMs_[startupMs_.size() / 2]);
            std::this_thread::sleep_for(std::chrono::milliseconds(moments_.ms(0, startMs * 6 / 5)));
            killUs = monotonicUs();
            program.signal(SIGKILL);
            ++startKills_;
        } else {
            if (!waitForPorts(program, round)) return;
            startupMs_.push_back(msBetween(startUs, monotonicUs()));
            std::sort(startupMs_.begin(), startupMs_.end());
            checkRecovered("the start of round " + std::to_string(round));
            jack_client_t* c = keys_->client();
            if (jack_connect(c, keys_->outName().c_str(), "Tembrix:in") != 0 ||
                jack_connect(c, "Tembrix:out", ears_->inName().c_str()) != 0)
                report_.fault("kill round " + std::to_string(round) + ": the sweep could not connect its clients");
            std::this_thread::sleep_for(20ms);  // the connections stand from the next cycle
            keys_->takePlayed();
            ears_->takeHeard();
            keys_->play(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(moments_.ms(50, 3000)));
            killUs = monotonicUs();
            program.signal(SIGKILL);
            keys_->play(false);
        }
        int status = 0;
        if (!program.waitEnded(10s, &status))
            report_.fault("kill round " + std::to_string(round) + ": the program did not end after SIGKILL");
        else if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
            report_.fault("kill round " + std::to_string(round) + ": the program had ended before the kill (" +
                          describeStatus(status) + "); its stderr:\n" + tailOf(logOf(round), 12));
        std::this_thread::sleep_for(30ms);
        played = keys_->takePlayed();
        heard = ears_->takeHeard();
        const std::vector<LeftJournal> fresh = noteJournals(round);
        if (!duringStart) lossOf(round, killUs, played, heard, fresh);
    }

    // The journals in takes/ now that were not there before: added to those to be found.
    std::vector<LeftJournal> noteJournals(int round) {
        std::vector<LeftJournal> fresh;
        for (const TakeFile& file : takeFilesIn(folder_)) {
            if (!file.isJournal()) continue;
            const bool known = std::any_of(left_.begin(), left_.end(), [&](const LeftJournal& j) {
                return !j.found && j.name == file.name && j.bytes == file.bytes;
            });
            if (!known) fresh.push_back({file.name, file.bytes, round, false});
        }
        left_.insert(left_.end(), fresh.begin(), fresh.end());
        journalsLeft_ += static_cast<int>(fresh.size());
        return fresh;
    }

    // What the kill lost: the notes played and relayed in the run that its journal does not hold.
    void lossOf(int round, uint64_t killUs, const std::vector<PlayedNote>& played, const std::vector<HeardNote>& heard,
                const std::vector<LeftJournal>& fresh) {
        const std::string what = "kill round " + std::to_string(round);
        ++relayKills_;
        std::set<std::pair<uint8_t, uint8_t>> relayed;
        for (const HeardNote& h : heard) relayed.insert({h.note, h.velocity});
        if (fresh.size() > 1) report_.fault(what + ": " + std::to_string(fresh.size()) + " journals for one run");
        if (fresh.empty()) {
            if (!relayed.empty())
                report_.fault(what + ": " + std::to_string(relayed.size()) + " notes relayed and no journal left");
            else
                report_.note(what + ": killed before any note was relayed; no journal");
            return;
        }
        const RecordedNotes recorded = notesOf(fresh.front().bytes);
        if (recorded.faults != 0) report_.fault(what + ": the journal has faults: " + recorded.firstFault);
        std::map<std::pair<uint8_t, uint8_t>, std::size_t> indexOf;
        for (std::size_t i = 0; i < played.size(); ++i)
            indexOf[{noteOfSerial(played[i].serial), velocityOfSerial(played[i].serial)}] = i;
        std::size_t held = 0;  // the journal's notes are the run's first ones, in order
        for (const auto& note : recorded.noteOns) {
            const auto at = indexOf.find(note);
            if (at == indexOf.end() || at->second != held) {
                report_.fault(what + ": the journal's note " + std::to_string(held) +
                              " is not the run's note played in that place");
                break;
            }
            ++held;
        }
        int missing = 0;
        int inFlight = 0;
        double oldestMs = 0;
        for (std::size_t i = held; i < played.size(); ++i) {
            if (!relayed.contains({noteOfSerial(played[i].serial), velocityOfSerial(played[i].serial)})) {
                ++inFlight;
                continue;
            }
            if (missing++ == 0) oldestMs = msBetween(played[i].sentUs, killUs);
        }
        if (missing > 0) oldestLostMs_.push_back(oldestMs);
        if (missing == 0) ++killsLosingNothing_;
        notesPlayed_ += static_cast<int>(played.size());
        notesLost_ += missing;
        char line[256];
        std::snprintf(line, sizeof line,
                      "%s (%s): %zu notes played, %zu relayed, %zu in the journal, %d relayed and not kept (oldest "
                      "%.1f ms old at the kill), %d not relayed",
                      what.c_str(), round % 2 == 1 ? "dialog" : "--no-gui", played.size(), relayed.size(), held,
                      missing, oldestMs, inFlight);
        report_.note(line);
    }

    // Every journal left so far must be found now, as one take of its bytes (the program got as far
    // as relaying: its recovery is over).
    void checkRecovered(const std::string& when) {
        const std::vector<TakeFile> files = takeFilesIn(folder_);
        std::map<ino_t, std::string> names;
        for (const TakeFile& file : files) {
            if (names.contains(file.inode))
                report_.fault(when + ": " + names[file.inode] + " and " + file.name + " are one file");
            names[file.inode] = file.name;
        }
        for (LeftJournal& journal : left_) {
            if (journal.found) continue;
            const std::string what =
                when + ": the journal " + journal.name + " of round " + std::to_string(journal.round);
            if (fileNamed(files, journal.name) != nullptr) {
                report_.fault(what + " is still there");
                continue;
            }
            journal.found = true;
            if (journal.bytes.empty()) continue;  // an empty journal is removed
            std::vector<std::string> takes;
            for (const TakeFile& file : files)
                if (file.isRecording() && file.bytes == journal.bytes && !claimed_.contains(file.name) &&
                    recoveredNameOf(journal.name, file.name))
                    takes.push_back(file.name);
            if (takes.empty()) {
                report_.fault(what + " is gone and no take holds its bytes (lost, or changed)");
                continue;
            }
            if (takes.size() > 1) report_.fault(what + " is recovered " + std::to_string(takes.size()) + " times");
            claimed_.insert(takes.front());
            ++recovered_;
            const std::string midi = takes.front().substr(0, takes.front().size() - 3) + ".mid";
            const TakeFile* beside = fileNamed(files, midi);
            if (beside == nullptr || !beside->bytes.starts_with("MThd"))
                report_.fault(what + ": " + takes.front() + " has no MIDI file beside it");
            const RecordedNotes notes = notesOf(journal.bytes);
            if (notes.faults != 0) report_.fault(what + ": its take has faults: " + notes.firstFault);
        }
        for (const TakeFile& file : files)
            if (file.isRecording() && file.name.find("-recovered") != std::string::npos &&
                !claimed_.contains(file.name))
                report_.fault(when + ": " + file.name + " is a recovered take that no journal left explains");
    }

    // A last start that relays and ends with SIGTERM: every journal found, the run's own take kept.
    void finalRun() {
        const int round = round_;
        Program program(options_.program, folder_, server_.name(), false, {}, logOf(round));
        if (!waitForPorts(program, round)) return;
        checkRecovered("the last start");
        jack_connect(keys_->client(), keys_->outName().c_str(), "Tembrix:in");
        std::this_thread::sleep_for(20ms);
        keys_->play(true);
        std::this_thread::sleep_for(500ms);
        keys_->play(false);
        std::this_thread::sleep_for(100ms);
        program.signal(SIGTERM);
        int status = 0;
        if (!program.waitEnded(10s, &status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            report_.fault("the last run did not end with exit 0 after SIGTERM; its stderr:\n" +
                          tailOf(logOf(round), 12));
        const std::vector<TakeFile> files = takeFilesIn(folder_);
        int journals = 0;
        int ownTakes = 0;
        for (const TakeFile& file : files) {
            journals += file.isJournal() ? 1 : 0;
            ownTakes += file.isRecording() && file.name.find("-recovered") == std::string::npos ? 1 : 0;
        }
        if (journals != 0) report_.fault("after the last run: " + std::to_string(journals) + " journals left");
        if (ownTakes != 1) report_.fault("the last run left " + std::to_string(ownTakes) + " takes of its own, not 1");
    }

    void figures() {
        const int unfound =
            static_cast<int>(std::count_if(left_.begin(), left_.end(), [](const LeftJournal& j) { return !j.found; }));
        const int nonEmpty = static_cast<int>(
            std::count_if(left_.begin(), left_.end(), [](const LeftJournal& j) { return !j.bytes.empty(); }));
        char line[512];
        std::snprintf(line, sizeof line,
                      "kill -9: %d kills (%d while relaying, %d while starting); %d journals left (%d not empty), %d "
                      "recovered as takes, %d never found; %d notes played, %d relayed and lost; %d kills lost no "
                      "note",
                      round_, relayKills_, startKills_, journalsLeft_, nonEmpty, recovered_, unfound, notesPlayed_,
                      notesLost_, killsLosingNothing_);
        report_.note(line);
        report_.figure("kill -9: oldest note lost, age at the kill (kills that lost any)", oldestLostMs_);
        report_.figure("kill -9: program start to its ports", startupMs_);
    }

    const Options& options_;
    Report& report_;
    Moments moments_;
    Jackd server_;
    fs::path folder_;
    std::unique_ptr<Keys> keys_;
    std::unique_ptr<NoteListener> ears_;
    std::vector<LeftJournal> left_;
    std::set<std::string> claimed_;  // recovered takes matched to their journals
    std::vector<double> startupMs_;  // sorted
    std::vector<double> oldestLostMs_;
    int round_ = 0;
    int startKills_ = 0;
    int relayKills_ = 0;
    int journalsLeft_ = 0;
    int recovered_ = 0;
    int notesPlayed_ = 0;
    int notesLost_ = 0;
    int killsLosingNothing_ = 0;
};

}  // namespace

void killSweep(const Options& options, Report& report) { KillSweep(options, report).run(); }

}  // namespace tembrix::sweep
