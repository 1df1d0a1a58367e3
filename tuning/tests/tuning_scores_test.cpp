// The scores the engine ranks tunings by, from the list's score table and without it, against
// Tuning::goodness, bit for bit: random weights over the whole int32 range, random loudness
// from subnormal to overflowing, lists of any length, and a table kept up to date through every
// change of the list.
#include "tuning/tuning_scores.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "rt/process_thread.h"
#include "tuning/tests/plain_choice.h"
#include "tuning/tuning_engine.h"

namespace tembrix {
namespace {

// Equal as bits; NaNs count as equal whatever their payload (no score is recorded, only the
// choice, and a NaN wins no comparison).
bool sameBits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

int32_t randomWeight(std::mt19937& rng) {
    switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
    case 0: return 0;
    case 1: return std::numeric_limits<int32_t>::max();
    case 2: return std::numeric_limits<int32_t>::min();
    case 3: return std::uniform_int_distribution<int32_t>(-99999, 999999)(rng);  // what a file holds
    default: return std::uniform_int_distribution<int32_t>(std::numeric_limits<int32_t>::min())(rng);
    }
}

std::unique_ptr<Tuning> randomTuning(std::mt19937& rng) {
    auto t = std::make_unique<Tuning>();
    for (int a = 0; a < kPitchClasses; ++a)
        for (int b = a; b < kPitchClasses; ++b) t->setWeight(a, b, randomWeight(rng));
    return t;
}

double randomVol(std::mt19937& rng) {
    switch (std::uniform_int_distribution<int>(0, 7)(rng)) {
    case 0:
    case 1: return 0;
    case 2: return std::uniform_int_distribution<int>(1, 127)(rng);                         // one note's velocity
    case 3: return std::uniform_int_distribution<int>(1, 2000)(rng);                        // many notes
    case 4: return std::ldexp(1.0, std::uniform_int_distribution<int>(-1074, -1000)(rng));  // subnormal
    case 5: return std::ldexp(1.0, std::uniform_int_distribution<int>(500, 1023)(rng));     // products overflow
    case 6: return -std::uniform_real_distribution<double>(0, 300)(rng);
    default: return std::uniform_real_distribution<double>(0, 1000)(rng);
    }
}

PitchStateNode randomState(std::mt19937& rng) {
    PitchStateNode s;
    for (double& v : s.vols) v = randomVol(rng);
    return s;
}

// Every tuning scoreEach visits, in order, with its score; each must be the list's member in
// list order with goodness's score, bit for bit.
void expectScoresOfGoodness(const TuningList& list, const PitchState& s, const std::string& what) {
    std::vector<const Tuning*> visited;
    std::vector<double> scores;
    scoreEach(list, PairScorer(s), [&](const Tuning& t, double g) {
        visited.push_back(&t);
        scores.push_back(g);
    });
    std::vector<const Tuning*> members;
    for (const Tuning& t : list) members.push_back(&t);
    ASSERT_EQ(visited, members) << what << ": not every member, or not in list order";
    for (std::size_t k = 0; k < members.size(); ++k) {
        const double expected = members[k]->goodness(s);
        ASSERT_TRUE(sameBits(scores[k], expected))
            << what << ": tuning " << k << " scores " << scores[k] << ", goodness " << expected;
    }
}

TEST(TuningScores, EveryScoreIsBitIdenticalToGoodnessForListsOfAnyLength) {
    std::mt19937 rng(2026);
    for (const int length : {1, 12, ScoreTable::kBlock - 1, ScoreTable::kBlock, ScoreTable::kBlock + 1, 144, 1200}) {
        TuningList list;
        for (int n = 0; n < length; ++n) list.append(randomTuning(rng));
        const int trials = length >= 1000 ? 40 : 400;
        for (int trial = 0; trial < trials; ++trial) {
            const PitchStateNode s = randomState(rng);
            expectScoresOfGoodness(list, s, std::to_string(length) + " tunings, trial " + std::to_string(trial));
            if (HasFatalFailure()) return;
        }
    }
}

TEST(TuningScores, OnTheProcessThreadAnOutOfDateTableIsPassedByAndTheScoresStayTheSame) {
    std::mt19937 rng(17);
    TuningList list;
    for (int n = 0; n < 50; ++n) list.append(randomTuning(rng));
    ASSERT_NE(list.scoreTable(), nullptr);
    list.begin()->setWeight(3, 7, 12345);  // the table is out of date now
    {
        rt::ProcessThreadScope mark;
        ASSERT_TRUE(mark.holds());
        EXPECT_EQ(list.scoreTable(), nullptr) << "a table was rebuilt on the process thread";
        for (int trial = 0; trial < 200; ++trial) {
            expectScoresOfGoodness(list, randomState(rng), "through the tunings, trial " + std::to_string(trial));
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_NE(list.scoreTable(), nullptr) << "the table was not brought up to date off the process thread";
}

TEST(TuningScores, TheTableFollowsEveryChangeOfTheList) {
    std::mt19937 rng(5);
    TuningList list;
    TuningList other;
    for (int n = 0; n < 40; ++n) list.append(randomTuning(rng));
    const PitchStateNode s = randomState(rng);
    const auto check = [&](const std::string& what) {
        for (int trial = 0; trial < 20; ++trial) expectScoresOfGoodness(list, randomState(rng), what);
        expectScoresOfGoodness(list, s, what);
    };
    check("as loaded");
    auto nth = [&](int k) {
        auto it = list.begin();
        for (int i = 0; i < k; ++i) ++it;
        return &*it;
    };
    nth(33)->setWeight(0, 11, -77);
    check("after a member's weight changed");
    delete nth(5);
    check("after a member was deleted");
    other.append(nth(20));
    check("after a member moved to another list");
    list.append(nth(0));
    check("after the first member moved to the end");
    list.append(randomTuning(rng));
    list.append(other.begin()->clone());
    check("after appending");
    list.clear();
    check("after clearing");
    list.append(randomTuning(rng));
    check("after appending to a cleared list");
}

// The engine's choice over a list as large as a hundred files, ties included, against a walk
// of goodness in list order.
TEST(TuningScores, TheChoiceOverManyTuningsIsTheFirstBestByGoodness) {
    std::mt19937 rng(99);
    TuningEngine engine;
    std::uniform_int_distribution<int32_t> weightOf(-2, 6);
    for (int n = 0; n < 1200; ++n) {
        auto t = std::make_unique<Tuning>();
        for (int a = 0; a < kPitchClasses; ++a)
            for (int b = a; b < kPitchClasses; ++b) t->setWeight(a, b, weightOf(rng));
        engine.tunings.append(std::move(t));
    }
    std::uniform_int_distribution<int> volOf(-100, 127);
    for (int trial = 0; trial < 100; ++trial) {
        PitchStateNode s;
        for (double& v : s.vols) v = std::max(0, volOf(rng));
        EXPECT_EQ(engine.checkOneVol(s), test::plainChoice(engine.tunings, s)) << "trial " << trial;
    }
}

}  // namespace
}  // namespace tembrix
