#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tuning/tuning_list.h"

// The tunings a plugin instance relays with: a folder and the files chosen among its "*.tux",
// loaded off the real-time thread (the host's worker, or a restore) and handed to run() whole.
namespace tembrix::lv2 {

// The folder and the chosen files, as the plugin's parameters and state hold them.
struct TuningChoice {
    std::string folder;
    // The names of the chosen files, separated by commas or line ends; spaces around a name are
    // not part of it.
    std::string files;
    bool operator==(const TuningChoice&) const = default;
};

// The names of a files text, in its order, empty ones left out.
std::vector<std::string> chosenNames(const std::string& files);

// The shipped tunings' folder: share/tembrix of the installation the bundle lies in
// (<prefix>/lib/lv2/tembrix.lv2 beside <prefix>/share/tembrix), else the tunings/ of the source
// tree the bundle was built from; empty when neither holds the starter tuning.
std::filesystem::path shippedTuningFolder(const std::filesystem::path& bundle);
// What a new instance starts with: the shipped folder with "just5.tux" chosen, as a new folder
// of the program starts.
TuningChoice defaultTuningChoice(const std::filesystem::path& bundle);

// A loaded set: the tunings of the chosen files found in the folder, loaded in the folder's
// tuning file order (the dialog's: it decides ties), with what went wrong.
struct TuningSet {
    TuningChoice choice;
    uint32_t generation = 0;  // which of its owner's choices it answers
    TuningList tunings;
    std::vector<std::string> loaded;    // the files' names, in the order loaded
    std::vector<std::string> problems;  // a line for each file not found or not loaded, or warned of
};

// Reads and parses the chosen files: not real-time safe (the worker thread or a restore). The
// bends are checked against bendRangeSemitones, as a start of the program checks them. Logged.
std::unique_ptr<TuningSet> loadTuningSet(const TuningChoice& choice, int bendRangeSemitones);

// Swaps the members of two lists: relinking only, so real-time safe.
void swapTunings(TuningList& a, TuningList& b) noexcept;

}  // namespace tembrix::lv2
