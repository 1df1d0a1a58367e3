#pragma once

#include <string>

namespace tembrix {

// Numbers as text with a decimal point whatever the locale (a Qt program sets the user's, and
// a decimal comma would make the files unreadable).

// x to the given number of decimals, rounded; with sign, "+" before what is not negative. A
// value that rounds to zero is never written "-0.00".
std::string decimalText(double x, int decimals, bool sign = false);

// The shortest text that reads back as x: "415.3", "440".
std::string shortestText(double x);

}  // namespace tembrix
