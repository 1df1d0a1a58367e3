#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tembrix {

// Longest token or value of a settings line; longer ones are cut to this many characters.
inline constexpr std::size_t kSettingsTextMax = 255;

// Copies source to dest without the spaces (code 32 only, not tabs) before its first and after
// its last other character. dest may be source. Returns dest.
char* trimSpaces(const char* source, char* dest);
// Copies the first n - 1 characters of source (fewer when it ends sooner) and terminates the
// copy. For n == 0 it does nothing and returns none; otherwise dest.
char* copyPrefix(char* dest, const char* source, std::size_t n);

// Equal ignoring the case of the letters A-Z only.
bool equalsIgnoringCase(const std::string& a, const std::string& b);

// The text that writes value (a file name) so that reading gives it back: the value cut to
// kSettingsTextMax characters, in double quotes when it begins with one or with a space or
// ends with a space. False when no text reads back as it: a line feed would end the line (and
// start another, perhaps as a key of its own) and the reader drops carriage returns.
bool settingsValueText(const std::string& value, std::string& text);

// "%4d msec": the text an edit box shows for a time value.
std::string msecText(int32_t value);
// "%2d semitones": the text the bend range's edit box shows.
std::string semitonesText(int32_t value);

}  // namespace tembrix
