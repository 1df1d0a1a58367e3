/*
 * Carries out make, from-scl, to-scl and show on options that parseTuneOptions has already
 * checked. The commands that write a tuning gather pitches, name, header text and just ratios in a
 * TuningRecipe, and writeTuning turns it into bends, weights and text before the output is
 * touched. The other two start from readTuning. Faults are printed where they are found and travel
 * up as a nonzero exit code, and a command reports success on standard output only after its file
 * is written. The commands share no state.
 */
#include "tools/tune/tune_commands.h"

#include <ext/stdio_filebuf.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <optional>
#include <string>

#include "events/replace_file.h"
#include "log/debug_log.h"
#include "text/input_file.h"
#include "tuning/decimal_text.h"
#include "tuning/kbm_read.h"
#include "tuning/note_names.h"
#include "tuning/scala_map.h"
#include "tuning/scl_read.h"
#include "tuning/scl_text.h"
#include "tuning/tuning_recipe.h"
#include "tuning/tuning_show.h"
#include "tuning/tux_read.h"
#include "tuning/tux_text.h"
#include "tuning/weight_rule.h"

namespace tembrix {

namespace {

// Returned bare where the helper called has already printed its fault; calling fail there would
// give two lines for one failure.
constexpr int kFailed = 1;

// Prints the fault and answers the exit code, so that a caller can report and leave in one
// statement: return fail(...).
int fail(const std::string& what) {
    errPrintf("tembrix-tune: %s\n", what.c_str());
    return kFailed;
}

// "FILE:LINE: what", or "FILE: what" for the file as a whole.
std::string at(const std::string& file, int line, const std::string& what) {
    return file + (line > 0 ? ":" + std::to_string(line) : "") + ": " + what;
}

// The file name without its folders.
std::string baseName(const std::string& path) {
    // Without a slash the cut starts at 0 and the whole path is the name; a path that ends in a
    // slash gives an empty name.
    return path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
}

// The file name without its folders and extension.
std::string stem(const std::string& path) {
    // Only the last extension goes, so "a/just.v2.tux" becomes "just.v2". A dot at the very start
    // is part of the name: ".tux" stays as it is rather than becoming empty.
    const std::string name = baseName(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// errno is cleared first, so that a value left by some earlier call is not shown as the reason. If
// it is still 0 after a failure, the message ends at the file name.
int writeText(const std::string& path, const std::string& text) {
    errno = 0;
    // A short write answers -1, which tells replaceFile that the new text is incomplete.
    const int result = replaceFile(path.c_str(), [&text](std::FILE* out) {
        return std::fwrite(text.data(), 1, text.size(), out) == text.size() ? 0 : -1;
    });
    if (result != 0) return fail("cannot write " + path + (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
    return 0;
}

// Starts from the shipped set, so --just adds ratios and cannot take any away. The first ratio
// refused is printed here and ends the work, leaving ratios half filled; callers then return
// without using it.
int justRatios(const TuneOptions& options, JustRatios& ratios) {
    ratios = JustRatios::shipped();
    for (const std::string& r : options.just) {
        std::string what;
        if (ratios.add(r, what) != 0) return fail(std::string("--just: \"").append(r).append("\": ").append(what));
    }
    return 0;
}

// The recipe made, written as a tuning file.
int writeTuning(const TuningRecipe& recipe, const std::string& output, const std::string& origin) {
    // Both steps that can find fault with the recipe run before writeText, so a refused tuning
    // leaves the output as it was. The origin is what the user gave, an option or a scale file,
    // and opens the message: "--cents: B (1350) lies ...".
    Tuning t;
    std::string what, text;
    if (makeTuning(recipe, t, what) != 0) return fail(origin + ": " + what);
    if (tuxText(recipe, t, text, what) != 0) return fail(origin + ": " + what);
    return writeText(output, text);
}

// A scale or keyboard mapping file read as a stream: a regular file or a pipe, opened without
// ever waiting on it (a FIFO with no writer, a device, a folder are refused at once), and read
// once. The readers bound what they hold of a line.
class InputStream {
public:
    // The buffer works on file_, so it must go before the file is closed. stream_ still points to
    // it at that moment, which does no harm because an istream's destructor does not use its
    // buffer.
    ~InputStream() {
        buffer_.reset();
        if (file_ != nullptr) std::fclose(file_);
    }
    // Meant to be called once for each object: file_ holds a single file, and a second open would
    // lose the first without closing it.
    int open(const std::string& path) {
        std::string error;
        file_ = openInputFile(path, InputKind::kRegularFileOrPipe, SIZE_MAX, error);
        if (file_ == nullptr) return fail(error);
        buffer_.emplace(file_, std::ios::in);
        // A stream made with no buffer starts in the bad state and refuses to read. Setting the
        // buffer through rdbuf also clears that state, so no separate clear is needed.
        stream_.rdbuf(&*buffer_);
        return 0;
    }
    std::istream& stream() { return stream_; }

private:
    // Owned by this object and null until open succeeds, which is why the destructor tests it.
    std::FILE* file_ = nullptr;
    std::optional<__gnu_cxx::stdio_filebuf<char>> buffer_;  // never closes file_ itself
    std::istream stream_{nullptr};
};

// A fault ends the command, while notes go to standard error and the tuning is still used. The
// title may be null when the caller has no use for it, as in runShow.
int readTuning(const std::string& path, Tuning& t, std::string* title) {
    TuxFault fault;
    std::vector<TuxFault> notes;
    if (readTuxFile(path, t, fault, &notes, title) != 0) return fail(at(path, fault.line, fault.what));
    // The first notes say enough: a file of hundreds of them is no tuning file written by hand.
    constexpr std::size_t kNotesShown = 10;
    for (std::size_t i = 0; i < notes.size() && i < kNotesShown; ++i)
        errPrintf("tembrix-tune: %s\n", at(path, notes[i].line, "note: " + notes[i].what).c_str());
    // With 14 notes, for example, ten are printed in full and this line says that 4 more follow.
    if (notes.size() > kNotesShown)
        errPrintf("tembrix-tune: %s: %zu more notes like these\n", path.c_str(), notes.size() - kNotesShown);
    return 0;
}

}  // namespace

int runMake(const TuneOptions& options) {
    TuningRecipe recipe;
    // One flag settles the choice, as the option parser has refused both a command with neither
    // list and one with both.
    const bool ratios = options.hasRatios;
    std::string what;
    if (readPitchTerms(ratios ? options.ratios : options.cents,
                       ratios ? TuningRecipe::Source::kRatios : TuningRecipe::Source::kCents, recipe, what) != 0)
        return fail(std::string(ratios ? "--ratios" : "--cents") + ": " + what);
    // hasName is asked, not whether the name is empty, so --name '' is taken as given and does not
    // fall back to the file's name.
    recipe.name = options.hasName ? options.name : stem(options.output);
    recipe.about = options.about;
    if (justRatios(options, recipe.just) != 0) return kFailed;
    if (writeTuning(recipe, options.output, ratios ? "--ratios" : "--cents") != 0) return kFailed;
    std::printf("wrote %s; tembrix-tune show %s shows what it does\n", options.output.c_str(), options.output.c_str());
    return 0;
}

int runFromScl(const TuneOptions& options) {
    // No --root means pitch class 0, which is C. A negative answer from parsePitchClass marks text
    // that is no note.
    const int root = options.root.empty() ? 0 : parsePitchClass(options.root);
    if (root < 0) return fail("--root " + options.root + ": a note name (C, C#, Db, ... B) or 0-11 expected");
    // Checked before anything is read or written: if the output were the scale or the mapping
    // under another name, writing it would destroy the input.
    if (std::string fault = outputIsInputFault(options.output, {options.input, options.kbm}); !fault.empty())
        return fail(fault);
    Scale scale;
    {
        // The inner block closes the scale file before the mapping is opened.
        InputStream in;
        if (in.open(options.input) != 0) return kFailed;
        ScalaFault fault;
        if (readScl(in.stream(), scale, fault) != 0) return fail(at(options.input, fault.line, fault.what));
    }
    KeyboardMap map;
    if (!options.kbm.empty()) {
        InputStream in;
        if (in.open(options.kbm) != 0) return kFailed;
        ScalaFault fault;
        if (readKbm(in.stream(), map, fault) != 0) return fail(at(options.kbm, fault.line, fault.what));
    }
    TuningRecipe recipe;
    ScalaMapFault fault;
    // A null map makes the root place 1/1; with a mapping, the middle note does that. The fault
    // may lie in either file, so inMap chooses the name that goes before the line number.
    if (scaleRecipe(scale, options.kbm.empty() ? nullptr : &map, root, recipe, fault) != 0)
        return fail(at(fault.inMap ? options.kbm : options.input, fault.line, fault.what));
    // Middle note 62, for example, gives 62 % 12 = 2, so 1/1 is reported on D.
    const int rootPc = options.kbm.empty() ? root : map.middleNote % kPitchClasses;

    recipe.name = options.hasName ? options.name : !scale.description.empty() ? scale.description : stem(options.input);
    const std::string made = "Made from the Scala scale " + baseName(options.input) + " (" +
                             std::to_string(scale.pitches.size()) + " notes)" +
                             (options.kbm.empty() ? "" : " with the mapping " + baseName(options.kbm)) + ", 1/1 on " +
                             pitchClassName(rootPc) + ".";
    // The line saying where the tuning came from is kept even with --about: the user's text comes
    // first and this line follows it.
    recipe.about = options.about.empty() ? made : options.about + "\n" + made;
    if (justRatios(options, recipe.just) != 0) return kFailed;
    if (writeTuning(recipe, options.output, options.input) != 0) return kFailed;

    std::printf("wrote %s from %s: 12 pitch classes, 1/1 on %s\n", options.output.c_str(), options.input.c_str(),
                pitchClassName(rootPc));
    if (options.kbm.empty())
        std::printf(
            "A reference frequency plays no part: Tembrix bends each pitch class away from equal\n"
            "temperament at the synth's own tuning of A.\n");
    else
        std::printf(
            "The mapping's reference frequency (%s Hz at note %d) plays no part: Tembrix bends each\n"
            "pitch class away from equal temperament at the synth's own tuning of A.\n",
            shortestText(map.referenceHz).c_str(), map.referenceNote);
    return 0;
}

int runToScl(const TuneOptions& options) {
    if (std::string fault = outputIsInputFault(options.output, {options.input}); !fault.empty()) return fail(fault);
    Tuning t;
    std::string title;
    if (readTuning(options.input, t, &title) != 0) return kFailed;
    // A file without a title still needs a description in the scale, so its own name stands in.
    const std::string description = title.empty() ? stem(options.input) : nameInTitle(title);
    if (writeText(options.output, sclText(t, description, baseName(options.input))) != 0) return kFailed;

    std::printf("wrote %s: the 12 pitch classes of %s, C as 1/1\n", options.output.c_str(), options.input.c_str());
    // If C is bent by 100 and E by -20, the way back through from-scl gives C 0 and E -120: the
    // intervals stay, but the whole tuning shifts, so the user is told.
    if (t.bends[0] != 0)
        std::printf(
            "C is bent by %d in %s; the scale counts from C, so from-scl makes C's bend 0 and moves\n"
            "every pitch class by as much.\n",
            t.bends[0], options.input.c_str());
    // Works on a copy: the rule overwrites its weights from the same bends, and comparing every
    // pair with the weights read shows whether from-scl could bring them back. A tuning made with
    // extra --just ratios can differ here, as only the shipped ratios are applied.
    Tuning rule(t);
    applyWeightRule(rule, JustRatios::shipped());
    bool ruleWeights = true;
    for (int a = 0; a < kPitchClasses; ++a)
        for (int b = 0; b < kPitchClasses; ++b) ruleWeights = ruleWeights && rule.weight(a, b) == t.weight(a, b);
    if (!ruleWeights)
        std::printf(
            "The weights of %s are not the rule's of the shipped files: a scale holds no weights, and\n"
            "from-scl makes the rule's (with --just for more just ratios).\n",
            options.input.c_str());
    return 0;
}

int runShow(const TuneOptions& options) {
    const int key = options.key.empty() ? 0 : parsePitchClass(options.key);
    if (key < 0) return fail("--key " + options.key + ": a note name (C, C#, Db, ... B) or 0-11 expected");
    JustRatios ratios;
    // The options are checked before the file is read, so a wrong ratio is reported without any
    // notes about the file.
    if (justRatios(options, ratios) != 0) return kFailed;
    Tuning t;
    if (readTuning(options.input, t, nullptr) != 0) return kFailed;
    const std::string text =
        showText(t, key, ratios, options.input, options.flats ? Accidentals::kFlats : Accidentals::kSharps);
    std::fputs(text.c_str(), stdout);
    // Output to a file or pipe is buffered, so a full disk may come to light only at the flush;
    // without this check the command would answer 0 for text that was lost.
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write to standard output");
}

}  // namespace tembrix
