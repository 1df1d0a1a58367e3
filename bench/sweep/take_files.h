#pragma once

// What a sweep reads of a folder's takes/: every file with its bytes and inode, and the note-ons
// a recording holds, read by the project's own checker of hex event text (events/hex_check.h).
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tembrix::sweep {

namespace fs = std::filesystem;

struct TakeFile {
    std::string name;  // in takes/
    ino_t inode = 0;
    std::string bytes;
    bool isJournal() const { return name.ends_with(".journal"); }
    bool isRecording() const { return name.ends_with(".hp"); }
};

// The regular files of folder/takes/, by name; none when there is no such folder.
std::vector<TakeFile> takeFilesIn(const fs::path& folder);

// A recording's note-ons (velocity above 0) as (note, velocity), in order, and the number of
// faults the checker finds in it (0 for a whole recording).
struct RecordedNotes {
    std::vector<std::pair<uint8_t, uint8_t>> noteOns;
    std::size_t faults = 0;
    std::string firstFault;
};
RecordedNotes notesOf(const std::string& hexText);

}  // namespace tembrix::sweep
