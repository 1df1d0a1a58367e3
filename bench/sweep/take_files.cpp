/*
 * Reads the files of a takes/ folder whole into memory, and separately extracts the note-ons from
 * a recording's text, which is passed as a string and need not come from a file.
 */
#include "bench/sweep/take_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "events/hex_check.h"

namespace tembrix::sweep {

std::vector<TakeFile> takeFilesIn(const fs::path& folder) {
    std::vector<TakeFile> files;
    std::error_code error;
    // With the error_code a missing folder gives an empty range instead of an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "takes", error)) {
        struct stat st {};
        // lstat does not follow links, so a symbolic link is skipped, as is a file that vanished
        // after it was listed.
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        TakeFile file;
        file.name = entry.path().filename().string();
        file.inode = st.st_ino;
        std::ifstream in(entry.path(), std::ios::binary);
        file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        files.push_back(std::move(file));
    }
    std::sort(files.begin(), files.end(), [](const TakeFile& a, const TakeFile& b) { return a.name < b.name; });
    return files;
}

RecordedNotes notesOf(const std::string& hexText) {
    RecordedNotes notes;
    std::vector<CheckedMessage> messages;
    const std::vector<HexFault> faults = hexTextFaults(hexText, 10, &messages);
    notes.faults = faults.size();
    if (!faults.empty()) notes.firstFault = describeHexFault("take", faults.front());
    // The mask drops the channel: 0x93 counts as 0x90. Velocity 0 is MIDI's other way to write a
    // note-off.
    for (const CheckedMessage& m : messages)
        if (m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] != 0)
            notes.noteOns.emplace_back(m.bytes[1], m.bytes[2]);
    return notes;
}

}  // namespace tembrix::sweep
