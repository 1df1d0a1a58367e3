// Any bytes as a Scala scale and, after the first zero byte, a keyboard mapping: read, mapped to
// twelve pitch classes when they give them, and the tuning made written as .tux and .scl and
// read back, which must give it again.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "tuning/fuzz/fuzz_support.h"
#include "tuning/kbm_read.h"

namespace {

using namespace tembrix;

void checkFault(const ScalaFault& fault, const std::string& text) {
    int lines = 1;
    for (char c : text) lines += c == '\n';
    if (fault.what.empty()) fuzz::fail("a fault without words");
    if (fault.line < 0 || fault.line > lines) fuzz::fail("a fault at a line the file does not have");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = bytes.find('\0');
    const std::string scl = bytes.substr(0, zero);
    const bool withMap = zero != std::string::npos;
    const std::string kbm = withMap ? bytes.substr(zero + 1) : "";

    Scale scale;
    ScalaFault fault;
    std::istringstream sclIn(scl);
    if (readScl(sclIn, scale, fault) != 0) {
        checkFault(fault, scl);
        return 0;
    }
    KeyboardMap map;
    if (withMap) {
        std::istringstream kbmIn(kbm);
        if (readKbm(kbmIn, map, fault) != 0) {
            checkFault(fault, kbm);
            return 0;
        }
    }
    TuningRecipe recipe;
    ScalaMapFault mapFault;
    const int root = scl.empty() ? 0 : static_cast<unsigned char>(scl.back()) % kPitchClasses;
    if (scaleRecipe(scale, withMap ? &map : nullptr, root, recipe, mapFault) != 0) {
        checkFault({mapFault.line, mapFault.what}, mapFault.inMap ? kbm : scl);
        return 0;
    }
    recipe.name = scale.description;
    Tuning t;
    std::string what;
    if (makeTuning(recipe, t, what) != 0) fuzz::fail("a mapped scale gives no tuning");
    std::string text;
    if (tuxText(recipe, t, text, what) != 0) fuzz::fail("a made tuning does not fit its file");
    fuzz::checkTuxRoundTrip(t, recipe);
    fuzz::checkSclRoundTrip(t);
    return 0;
}
