// Any bytes as a .tux file: read by the tools' reader and by addTunFile, which must agree; what
// loads is shown, and written as .tux and .scl and read back, which must give it again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tuning/fuzz/fuzz_support.h"
#include "tuning/tuning_list.h"
#include "tuning/tuning_show.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tembrix;
    const fuzz::MemoryFile file(data, size);
    Tuning t;
    TuxFault fault;
    std::vector<TuxFault> notes;
    std::string title;
    const int read = readTuxFile(file.path(), t, fault, &notes, &title);
    TuningList list;
    const int loaded = list.addTunFile(file.path().c_str());
    if ((read == 0) != (loaded == 0)) fuzz::fail("the readers disagree on whether the file loads");
    if (read != 0) {
        if (fault.what.empty()) fuzz::fail("a fault without words");
        return 0;
    }
    for (const TuxFault& n : notes)
        if (n.line < 1 || n.what.empty()) fuzz::fail("a note without its line or words");

    bool allZero = true;
    for (int32_t b : t.bends) allZero = allZero && b == 0;
    if (list.count() != (allZero ? 1 : 12)) fuzz::fail("addTunFile made the wrong number of keys");
    int key = 0;
    for (const Tuning& inList : list)
        fuzz::checkSameTuning(inList, allZero ? t : t.transposed(key++),
                              "addTunFile's key differs from the file moved there");

    if (showText(t, static_cast<int>(size % kPitchClasses), JustRatios::shipped(), "fuzz.tux").empty())
        fuzz::fail("nothing shown");
    TuningRecipe recipe;
    recipe.name = nameInTitle(title);
    fuzz::checkTuxRoundTrip(t, recipe);
    fuzz::checkSclRoundTrip(t);
    return 0;
}
