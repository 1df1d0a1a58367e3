/*
 * Sorts, searches and lists tuning file names. listTuningFilesIn sorts with tuningFileBefore and
 * tuningFilePlace searches with it, so a place is right only while the host's list keeps that
 * order. Both findTuningFile overloads share one linear search, which works on a list in whatever
 * order.
 */
#include "relay/core/tuning_files_here.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "relay/core/dialog_host.h"
#include "relay/core/settings_text.h"

namespace tembrix {
namespace {

// The length check keeps size() - 4 from wrapping around.
bool isTuningFileName(const std::string& name) {
    if (name.size() < 4) return false;
    return equalsIgnoringCase(name.substr(name.size() - 4), ".tux");
}

// Going through unsigned char keeps bytes above 127 from comparing as negative where char is
// signed.
unsigned char foldAscii(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

}  // namespace

bool tuningFileBefore(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = foldAscii(a[i]), y = foldAscii(b[i]);
        if (x != y) return x < y;
    }
    // One name is a prefix of the other here, and the shorter goes first.
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // equal but for the case of A-Z: by the bytes, which std::string takes unsigned
}

int tuningFilePlace(DialogHost& host, const std::string& name) {
    // A binary search for the first name ordered after name, over the host's list.
    int low = 0, high = host.tuningFileCount();
    // Names below low are never after name, and those from high on are. For "c" in {a, c, e}, low
    // goes 0 to 2, then high 3 to 2: an equal name goes behind the present one.
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (tuningFileBefore(name, host.tuningFileText(mid)))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

namespace {

// The exact name first, else the first equal to it ignoring the case of A-Z.
template <class TextAt>
int findByName(int n, TextAt&& textAt, const std::string& name) {
    // Two passes let a later exact match win: in {"A.tux", "a.tux"}, "a.tux" gives 1 but "a.TUX"
    // gives 0.
    for (int i = 0; i < n; ++i)
        if (textAt(i) == name) return i;
    for (int i = 0; i < n; ++i)
        if (equalsIgnoringCase(textAt(i), name)) return i;
    return -1;
}

}  // namespace

int findTuningFile(DialogHost& host, const std::string& name) {
    return findByName(
        host.tuningFileCount(), [&host](int i) { return host.tuningFileText(i); }, name);
}

int findTuningFile(const std::vector<std::string>& names, const std::string& name) {
    return findByName(
        static_cast<int>(names.size()), [&names](int i) { return names[static_cast<std::size_t>(i)]; }, name);
}

std::vector<std::string> listTuningFilesHere() { return listTuningFilesIn("."); }

std::vector<std::string> listTuningFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened yields an empty list, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError)) continue;
        std::string name = entry.path().filename().string();
        if (name[0] != '.' && isTuningFileName(name)) names.push_back(std::move(name));
    }
    // Directory iteration has no specified order.
    std::sort(names.begin(), names.end(), tuningFileBefore);
    return names;
}

}  // namespace tembrix
