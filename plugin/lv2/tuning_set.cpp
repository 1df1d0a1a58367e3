/*
 * Turns a folder and a text of file names into a loaded set of tunings, and exchanges the members
 * of two tuning lists. A load splits the text into names, matches them against the folder's
 * listing and parses the matches in the listing's order. A name that matches nothing or a file
 * that fails to parse becomes a line in the set's problems and the load goes on, so a set comes
 * back even when no tuning was loaded.
 */
#include "plugin/lv2/tuning_set.h"

#include <algorithm>
#include <system_error>

#include "log/debug_log.h"
#include "relay/core/settings_text.h"
#include "relay/core/tuning_files_here.h"
#include "tuning/tun_check.h"

namespace tembrix::lv2 {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStarterTuning = "just5.tux";

// The error_code overload makes a missing or unreadable folder answer false instead of throwing.
bool holdsStarter(const fs::path& folder) {
    std::error_code error;
    return fs::is_regular_file(folder / kStarterTuning, error);
}

// The carriage return is stripped too, because chosenNames splits at the line feed only:
// "a.tux\r\n" gives "a.tux\r" before this.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The name of the folder's file that a chosen name stands for: its exact text first, else the
// first equal to it ignoring the case of A-Z (as the settings' tune_file lines find theirs).
const std::string* findIn(const std::vector<std::string>& present, const std::string& name) {
    // The exact pass runs over the whole list first, so that with A.tux and a.tux both present,
    // "a.tux" finds its own file even if A.tux is listed earlier.
    for (const std::string& file : present)
        if (file == name) return &file;
    for (const std::string& file : present)
        if (equalsIgnoringCase(file, name)) return &file;
    return nullptr;
}

}  // namespace

std::vector<std::string> chosenNames(const std::string& files) {
    std::vector<std::string> names;
    std::size_t from = 0;
    // from may equal the size, which reads one last empty piece. For "a.tux," (size 6) the pieces
    // are 0 to 5 and 6 to 6; the empty one is dropped, and from becomes 7 and ends the loop before
    // substr could throw.
    while (from <= files.size()) {
        const std::size_t end = std::min(files.find_first_of(",\n", from), files.size());
        std::string name = trimmed(files.substr(from, end - from));
        if (!name.empty()) names.push_back(std::move(name));
        from = end + 1;
    }
    return names;
}

fs::path shippedTuningFolder(const fs::path& bundle) {
    // An empty bundle path would make the ".." steps relative to the current directory.
    if (!bundle.empty()) {
        const fs::path installed = (bundle / ".." / ".." / ".." / "share" / "tembrix").lexically_normal();
        if (holdsStarter(installed)) return installed;
    }
    const fs::path source = fs::path(TEMBRIX_SOURCE_TREE) / "tunings";
    return holdsStarter(source) ? source : fs::path();
}

TuningChoice defaultTuningChoice(const fs::path& bundle) {
    return {shippedTuningFolder(bundle).string(), kStarterTuning};
}

std::unique_ptr<TuningSet> loadTuningSet(const TuningChoice& choice, int bendRangeSemitones) {
    auto set = std::make_unique<TuningSet>();
    set->choice = choice;
    const fs::path folder = choice.folder;
    // wanted holds pointers into this vector, so it must stay unchanged until the loading loop is
    // done.
    const std::vector<std::string> present = listTuningFilesIn(folder);
    std::vector<const std::string*> wanted;
    for (const std::string& name : chosenNames(choice.files)) {
        const std::string* file = findIn(present, name);
        if (file == nullptr) {
            set->problems.push_back("tuning file " + name + " is not in " + choice.folder);
            continue;
        }
        // Comparing pointers drops repeats even when spelled differently: "JUST7.TUX, just7.tux"
        // both lead to the one entry just7.tux, which is loaded once.
        if (std::find(wanted.begin(), wanted.end(), file) == wanted.end()) wanted.push_back(file);
    }
    // In the folder's order, as the dialog loads the files it lists (the names point into
    // present, which is in that order).
    std::sort(wanted.begin(), wanted.end(), [](const std::string* a, const std::string* b) { return a < b; });
    for (const std::string* name : wanted) {
        const std::string path = (folder / *name).string();
        logPrintf("Going to load tuning file %s\n", path.c_str());
        TunFileReport report;
        if (set->tunings.addTunFile(path.c_str(), &report, bendRangeSemitones) != 0) {
            set->problems.push_back(report.error);
            continue;
        }
        set->loaded.push_back(*name);
        // Warnings come from a file that did load, so it stands in loaded and has lines in
        // problems as well.
        for (std::string& warning : report.warnings) set->problems.push_back(std::move(warning));
    }
    for (const std::string& problem : set->problems) logPrintf("WARNING: %s\n", problem.c_str());
    logPrintf("Tunings: %zu file(s) loaded from %s.\n", set->loaded.size(), choice.folder.c_str());
    return set;
}

// Each list is a ring whose end is the list object itself, and the loops end because append takes
// a member out of its former ring. held is empty again on return, so its destruction takes no
// tuning with it. With a and b the same list, the second loop finds nothing and the third puts the
// members back.
void swapTunings(TuningList& a, TuningList& b) noexcept {
    TuningList held;
    while (a.next() != &a) held.append(a.next());
    while (b.next() != &b) a.append(b.next());
    while (held.next() != &held) b.append(held.next());
}

}  // namespace tembrix::lv2
