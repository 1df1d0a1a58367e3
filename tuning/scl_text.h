#pragma once

#include <string>

#include "tuning/tuning.h"

namespace tembrix {

// A Scala scale of t's twelve pitch classes (as the key of C: C is 1/1, the others in cents
// above it, to 5 decimals, so that reading it back gives the same bends), with 2/1 last. The
// description line is description (a leading "!" is kept from making it a comment); the
// comments name source, the file it was made from.
std::string sclText(const Tuning& t, const std::string& description, const std::string& source);

}  // namespace tembrix
