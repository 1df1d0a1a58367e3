#pragma once

// What the sweeps share: their options, and the report they write as they go (every fault found,
// said at once on standard output and listed again at the end) with the figures' summaries.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace tembrix::sweep {

namespace fs = std::filesystem;

struct Options {
    fs::path program;  // the tembrix binary
    fs::path work;     // the sweep's folders and logs
    int periodFrames = 256;
    uint32_t seed = 1;
    int kills = 60;           // kills while relaying (and one while starting after every four)
    int serverRestarts = 30;  // JACK server restarts, for each of the dialog and --no-gui
    int portReturns = 20;     // the keyboard's client gone and back, for each of the two
    std::string only;         // "kill", "server" or "port": that sweep alone
};

class Report {
public:
    // A fault: printed at once, and listed again by summary().
    void fault(const std::string& what);
    void note(const std::string& what);  // a line of the log only
    // A figure's values in ms: "name: n=N min … median … max … ms", and the values sorted.
    void figure(const std::string& name, std::vector<double> values);
    // Every fault found, or that there was none; returns how many.
    std::size_t summary();

private:
    std::vector<std::string> faults_;
    std::vector<std::string> figures_;
};

// The random moments of a sweep: uniform in [lowMs, highMs].
class Moments {
public:
    explicit Moments(uint32_t seed) : random_(seed) {}
    int ms(int lowMs, int highMs) { return std::uniform_int_distribution<int>(lowMs, highMs)(random_); }
    bool oneIn(int n) { return std::uniform_int_distribution<int>(1, n)(random_) == 1; }

private:
    std::mt19937 random_;
};

// The sweeps; each its own JACK server under a name of its own.
void killSweep(const Options& options, Report& report);
void serverRestartSweep(const Options& options, bool withDialog, Report& report);
void portReturnSweep(const Options& options, bool withDialog, Report& report);

}  // namespace tembrix::sweep
