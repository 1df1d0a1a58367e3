#pragma once

#include <string>
#include <string_view>

namespace tembrix {

// One pitch as a musician writes it, turned into cents above 1/1. Independent of the locale.

// A ratio: positive whole numbers joined by "*" and "/", each (or a parenthesised part) raised
// to a whole or fractional power if wanted: "16/15", "3", "5^(1/4)", "8/5^(3/4)",
// "3/2*(81/80)^(-1/6)". "^" binds before "*" and "/", which work left to right. 0 and the cents,
// or -1 with what is wrong (a zero, a negative ratio, a character out of place).
int ratioCents(std::string_view text, double& cents, std::string& what);

// A number of cents: an optional sign, digits, and a decimal point with digits if wanted
// ("111.73", "-5", "0", ".5"). 0, or -1 with what is wrong.
int decimalCents(std::string_view text, double& cents, std::string& what);

}  // namespace tembrix
