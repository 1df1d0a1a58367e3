#pragma once

#include <cstdio>
#include <string>

namespace tembrix {

// path opened for reading ("rb"), or none with error as "path: cannot open: why". A folder is
// refused here: it would open and then read as an empty file.
std::FILE* openInput(const std::string& path, std::string& error);

// The whole of path into data. 0, or -1 with error naming path.
int readWholeFile(const std::string& path, std::string& data, std::string& error);

}  // namespace tembrix
