#pragma once

#include <string>

#include "tuning/tuning.h"
#include "tuning/tuning_recipe.h"

namespace tembrix {

// The longest header line the writer makes of a title or description: longer lines are wrapped
// at spaces.
inline constexpr std::size_t kHeaderWidth = 98;

// The text of a tuning file for t (its bends and weights as the key of C) made from recipe: a
// header that names the tuning, what recipe says of it, how the bends follow from the pitches,
// the file format and the weight rule with recipe's just ratios; then the 12 bend lines, each
// with its note, pitch as given and cents away from equal temperament, and the 7 interval lines.
// A file whose bends are all 0 gets neither the bend rule nor the pitches. 0, or -1 with what
// is wrong when a value does not fit its columns (a bend 8, a weight 6).
int tuxText(const TuningRecipe& recipe, const Tuning& t, std::string& text, std::string& what);

// The tuning's name in a title line that tuxText wrote (the header's first line, without its
// "# "): what tuxText added to the name taken off. Any other title comes back as it is.
std::string nameInTitle(const std::string& title);

// Text as "# " comment lines of at most kHeaderWidth characters: its own line breaks are kept,
// longer lines broken at spaces; an empty line becomes "#".
std::string commentLines(const std::string& text);

}  // namespace tembrix
