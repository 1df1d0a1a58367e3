#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tembrix {

class DialogHost;

// The one order of the tuning file list, in the dialog, the headless hosts and tembrix-replay
// alike, whatever the locale: names compared byte by byte with the letters A-Z taken as a-z
// (other bytes, UTF-8 ones too, by their value), and names equal so by their bytes. So
// "A.tux" < "a.tux" < "B.tux", and "É.tux" < "é.tux" (no letter beyond ASCII is folded).
// The order of the list decides ties between tunings, so it never hangs on the platform.
bool tuningFileBefore(const std::string& a, const std::string& b);

// The index at which name goes into host's tuning file list: after every name not ordered
// after it.
int tuningFilePlace(DialogHost& host, const std::string& name);

// The item of host's tuning file list that a name (a tune_file line, a --tunings word) stands
// for: its exact text first, else the first one equal to it ignoring the case of A-Z (the folder
// may hold "A.tux" and "a.tux"); -1 when none.
int findTuningFile(DialogHost& host, const std::string& name);
// The same over a list of names (tembrix-replay's, of a settings file's folder).
int findTuningFile(const std::vector<std::string>& names, const std::string& name);

// The names of the ordinary, not hidden files of the current directory that match "*.tux"
// (the extension in any case), in the tuning file order.
std::vector<std::string> listTuningFilesHere();
// The same of another folder.
std::vector<std::string> listTuningFilesIn(const std::filesystem::path& folder);

}  // namespace tembrix
