/*
 * Keeps the just ratios by interval size and derives a tuning's weights from its bends. shipped
 * and add fill the lists, each entry with its inversion's text beside it. applyWeightRule takes
 * the pairs through ruleWeightOf, which measures the interval, picks the nearest ratio of its size
 * and turns the distance into a weight. The bends must be final before it runs, as later changes
 * to them do not reach the weights.
 */
#include "tuning/weight_rule.h"

#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>

#include "tuning/pitch_term.h"

namespace tembrix {

namespace {

// A plain fraction "a/b" or whole number "a" as numbers; false for anything else.
bool plainFraction(std::string_view text, uint64_t& a, uint64_t& b) {
    const auto slash = text.find('/');
    const std::string_view top = text.substr(0, slash);
    const std::string_view bottom = slash == std::string_view::npos ? "1" : text.substr(slash + 1);
    const auto number = [](std::string_view digits, uint64_t& n) {
        if (digits.empty() || digits.size() > 18) return false;  // no overflow below 10^18
        n = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            n = n * 10 + static_cast<uint64_t>(c - '0');
        }
        // Zero is refused because the doubling loops in octaveText would never end on it.
        return n != 0;
    };
    return number(top, a) && number(bottom, b);
}

// The ratio's text moved into the octave above 1/1 and, when inverted, turned upside down
// there: 7/4 inverted is 8/7. A ratio that is no plain fraction keeps its text, wrapped.
std::string octaveText(std::string_view text, bool inverted) {
    uint64_t a = 0, b = 0;
    constexpr uint64_t kRoom = uint64_t{1} << 62;  // doubling stays below 2^63
    if (plainFraction(text, a, b)) {
        if (inverted) std::swap(a, b);
        while (a >= 2 * b && b < kRoom) b *= 2;
        while (a < b && a < kRoom) a *= 2;
        // Numbers that ran out of room short of the octave fall through and keep their text. For
        // 16/15 inverted, 15/16 becomes 30/16 and is reduced to 15/8.
        if (a >= b && a < 2 * b) {
            const uint64_t g = std::gcd(a, b);
            return std::to_string(a / g) + "/" + std::to_string(b / g);
        }
    }
    return inverted ? "2/(" + std::string(text) + ")" : std::string(text);
}

}  // namespace

JustRatios JustRatios::shipped() {
    JustRatios r;
    const char* const kShipped[] = {"16/15", "9/8", "10/9", "6/5", "5/4", "4/3", "45/32", "64/45"};
    for (const char* text : kShipped) {
        double cents = 0;
        std::string what;
        ratioCents(text, cents, what);
        r.bySize_[static_cast<std::size_t>(std::lround(cents / 100))].push_back({text, cents, octaveText(text, true)});
    }
    return r;
}

int JustRatios::add(std::string_view ratio, std::string& what) {
    double cents = 0;
    if (ratioCents(ratio, cents, what) != 0) return -1;
    // fmod keeps the sign, so a ratio below 1 needs an octave added: 3/4 is -498.04 cents and
    // becomes 701.96.
    cents = std::fmod(cents, 1200.0);
    if (cents < 0) cents += 1200;
    // Whole semitones, halves rounded up: 650 cents is a fifth's size, its inversion a fourth's.
    int j = static_cast<int>(std::floor(cents / 100 + 0.5));
    if (j == 0 || j == 12) {
        what = "within half a semitone of a unison or an octave, no interval of 1 to 11 semitones";
        return -1;
    }
    const bool inverted = j > 6;
    // 7/4 at 968.83 cents has size 10; it is filed at 231.17 under size 2, with 7/4 as the
    // inverse's text.
    if (inverted) {
        cents = 1200 - cents;
        j = 12 - j;
    }
    const auto file = [this](int size, std::string text, double at, std::string inverse) {
        std::vector<JustRatio>& list = bySize_[static_cast<std::size_t>(size)];
        // Plain fractions arrive here reduced, so adding 18/16 finds 9/8 and changes nothing.
        for (const JustRatio& r : list)
            if (r.text == text) return;  // named already
        list.push_back({std::move(text), at, std::move(inverse)});
    };
    file(j, octaveText(ratio, inverted), cents, octaveText(ratio, !inverted));
    // 7/5 at 582.51 cents brings 10/7 at 617.49 with it. Without the second entry, a tritone
    // measured from its upper note could get another d than from its lower.
    if (j == 6) file(6, octaveText(ratio, !inverted), 1200 - cents, octaveText(ratio, inverted));
    return 0;
}

// The order counts: the same ratios added in another order compare as different.
bool JustRatios::operator==(const JustRatios& other) const {
    for (std::size_t j = 0; j < bySize_.size(); ++j) {
        if (bySize_[j].size() != other.bySize_[j].size()) return false;
        for (std::size_t i = 0; i < bySize_[j].size(); ++i)
            if (bySize_[j][i].text != other.bySize_[j][i].text) return false;
    }
    return true;
}

double intervalCents(const std::array<int32_t, kPitchClasses>& bends, int lower, int j) {
    const auto upper = static_cast<std::size_t>((lower + j) % kPitchClasses);  // pitch classes 0-11
    const auto low = static_cast<std::size_t>(lower);
    return 100.0 * j + (static_cast<double>(bends[upper]) - bends[low]) / kBendsPerCent;
}

const JustRatio& nearestJust(const JustRatios& ratios, int j, double cents) {
    const std::vector<JustRatio>& list = ratios.ofSize(j);
    // The list must not be empty. A tie keeps the earlier ratio, and the result refers into
    // ratios, which must outlive it.
    std::size_t best = 0;
    for (std::size_t i = 1; i < list.size(); ++i)
        if (std::fabs(cents - list[i].cents) < std::fabs(cents - list[best].cents)) best = i;
    return list[best];
}

int32_t ruleWeight(int j, double d) {
    const double w = std::round(kIntervalImportance[static_cast<std::size_t>(j)] * (1 - (d / 12) * (d / 12)));
    // Compared as a double, since converting one beyond int32_t is undefined. A fifth 6 cents off
    // earns 750, one 24 off -3000, and the floor is met from about 120.6 cents.
    return w < kLeastWeight ? kLeastWeight : static_cast<int32_t>(w);
}

int32_t ruleWeightOf(const std::array<int32_t, kPitchClasses>& bends, int lower, int j, const JustRatios& ratios) {
    const double cents = intervalCents(bends, lower, j);
    return ruleWeight(j, std::fabs(cents - nearestJust(ratios, j, cents).cents));
}

void applyWeightRule(Tuning& t, const JustRatios& ratios) {
    for (int f = 0; f < kPitchClasses; ++f) {
        t.setWeight(f, f, 0);
        // Sizes above 6 are the same pairs from the other side. The tritones come up twice, once
        // from each of their notes.
        for (int j = 1; j <= 6; ++j) t.setWeight(f, f + j, ruleWeightOf(t.bends, f, j, ratios));
    }
}

}  // namespace tembrix
