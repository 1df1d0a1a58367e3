#pragma once

// What the tuning fuzz targets share: the checks that a tuning read, written and read again
// stays the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "testing/fuzz_memory_file.h"
#include "tuning/scala_map.h"
#include "tuning/scl_read.h"
#include "tuning/scl_text.h"
#include "tuning/tuning.h"
#include "tuning/tux_read.h"
#include "tuning/tux_text.h"

namespace tembrix::fuzz {

inline void checkSameTuning(const Tuning& a, const Tuning& b, const char* what) {
    if (a.bends != b.bends) fail(what);
    for (int p = 0; p < kPitchClasses; ++p)
        for (int q = 0; q < kPitchClasses; ++q)
            if (a.weight(p, q) != b.weight(p, q)) fail(what);
}

// A tuning written as a .tux file and read back must be the same tuning.
inline void checkTuxRoundTrip(const Tuning& t, const TuningRecipe& recipe) {
    std::string text, what;
    if (tuxText(recipe, t, text, what) != 0) return;  // a value its columns cannot hold
    MemoryFile file(text.data(), text.size());
    Tuning back;
    TuxFault fault;
    std::vector<TuxFault> notes;
    if (readTuxFile(file.path(), back, fault, &notes) != 0) fail("a written .tux does not read");
    if (!notes.empty()) fail("a written .tux has fields that read as less than they show");
    checkSameTuning(t, back, ".tux written and read back differs");
}

// The tuning written as a scale and read back must give the same bends, counted from C, when
// they are within the pitch bend's reach.
inline void checkSclRoundTrip(const Tuning& t) {
    std::istringstream in(sclText(t, "fuzz", "fuzz.tux"));
    Scale scale;
    ScalaFault fault;
    if (readScl(in, scale, fault) != 0) fail("a written .scl does not read");
    TuningRecipe recipe;
    ScalaMapFault mapFault;
    std::array<int64_t, kPitchClasses> fromC{};
    bool reachable = true;
    for (int p = 0; p < kPitchClasses; ++p) {
        fromC[static_cast<std::size_t>(p)] = int64_t{t.bends[static_cast<std::size_t>(p)]} - t.bends[0];
        reachable = reachable && fromC[static_cast<std::size_t>(p)] >= kLowestBend &&
                    fromC[static_cast<std::size_t>(p)] <= kHighestBend;
    }
    if (scaleRecipe(scale, nullptr, 0, recipe, mapFault) != 0) {
        if (reachable) fail("a written .scl within reach gives no tuning");
        return;
    }
    Tuning back;
    std::string what;
    if (makeTuning(recipe, back, what) != 0) fail("a scale's recipe gives no tuning");
    for (int p = 0; p < kPitchClasses; ++p)
        if (back.bends[static_cast<std::size_t>(p)] != fromC[static_cast<std::size_t>(p)])
            fail(".scl round trip moved a bend");
}

}  // namespace tembrix::fuzz
