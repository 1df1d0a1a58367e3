/*
 * Tests the engine that chooses a tuning for the sounding notes and plans the steps of bends
 * leading to it. The fixture records events, takes a snapshot at each and changes the live vols
 * afterwards, because the planner reads the time a note was silent from those snapshots. A plan
 * goes into a queue whose own record holds the target bends while its linked steps hold the way
 * there. The choices and the walk through the history are also compared with slower, plainly
 * written models over random input. The last tests cover forgetting old history and running out of
 * pool memory.
 */
#include "tuning/tuning_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "events/mev_chan.h"
#include "events/mev_dt.h"
#include "rt/block_pool.h"
#include "rt/process_thread.h"
#include "tuning/state_for_event.h"
#include "tuning/tests/plain_choice.h"

namespace tembrix {
namespace {

// The bend of pitch class 4 in the test tunings (about a just major third above C).
constexpr int32_t kThirdBend = -1121;
// The same bend in engine units, which is what the plans and the live state hold; a Tuning keeps
// the units of the file.
constexpr double kThirdTarget = kThirdBend * kFileBendToEngine;

// Sets the given bends and the same weight for each pitch class with itself. A note at volume 100
// then scores 100 times the diagonal, so a test can rank its tunings by that one number.
std::unique_ptr<Tuning> makeTuning(std::initializer_list<std::pair<int, int32_t>> bends = {}, int32_t diagonal = 1) {
    auto t = std::make_unique<Tuning>();
    for (auto [pc, bend] : bends) t->bends[static_cast<std::size_t>(pc)] = bend;
    for (int p = 0; p < kPitchClasses; ++p) t->setWeight(p, p, diagonal);
    return t;
}

// Plays the relay's part: events appended to the output list with their time gaps, a snapshot
// taken at each, and the live vols changed after it.
class TuningEngineTest : public ::testing::Test {
protected:
    // The gap must be recorded before the event and the snapshot taken after it, since
    // stateForEvent counts the time back through the list from the event.
    MevBase* appendEvent(MevBase* e, int32_t gapMs) {
        if (gapMs != 0) {
            auto* gap = new MevDT;
            gap->delta = gapMs;
            engine.record(std::unique_ptr<MevBase>(gap));
        }
        engine.record(std::unique_ptr<MevBase>(e));
        stateForEvent(e);
        return e;
    }
    void noteOn(int pc, double velocity, int32_t gapMs) {
        auto* e = new MevNoteOn(0x90, 3);
        e->doFeed(60 + pc);
        e->doFeed(static_cast<int>(velocity));
        appendEvent(e, gapMs);
        // Raised after the snapshot was taken, so the snapshot at a note-on shows the volumes from
        // before the note. The credit tests rest on this: a class that was silent has volume 0
        // there.
        engine.liveState.vols[pc] += velocity;
    }
    void noteOff(int pc, double velocity, int32_t gapMs) {
        auto* e = new MevNoteOff(0x80, 3);
        e->doFeed(60 + pc);
        e->doFeed(64);
        appendEvent(e, gapMs);
        // The amount taken off is the argument and not the release velocity of 64 fed above, so
        // pass the velocity of the matching noteOn to bring the class back to 0.
        engine.liveState.vols[pc] -= velocity;
    }
    // A snapshot at an event that changes no vols (a sent bend, say).
    void snapshot(int32_t gapMs) { appendEvent(new MevControl(0xB0, 3), gapMs); }

    // Collects the linked steps without the queue's own record. The pointers are good until the
    // queue is cleared or planned again.
    std::vector<PitchState*> steps() {
        std::vector<PitchState*> all;
        for (PitchState* s = queue.first(); s != &queue; s = s->next) all.push_back(s);
        return all;
    }
    std::vector<int32_t> stepDeltas() {
        std::vector<int32_t> deltas;
        for (PitchState* s : steps()) deltas.push_back(s->delta);
        return deltas;
    }

    TuningEngine engine;
    // Itself the anchor of its steps: its bends are the targets of the plan and its delta the time
    // used up.
    RetuneQueue queue;
};

TEST_F(TuningEngineTest, ConstructionTiesTheLiveStateToTheOutputListAnchor) {
    EXPECT_EQ(engine.recording().v1p, &engine.liveState);
    EXPECT_EQ(engine.liveState.event(), &engine.recording());
    EXPECT_TRUE(engine.liveState.empty());
    EXPECT_EQ(engine.tunings.count(), 0);
}

struct GoodnessCase {
    const char* what;
    std::vector<std::pair<int, double>> vols;  // pitch class, volume
    std::vector<std::array<int, 3>> weights;   // a, b, weight
    double expected;
};

// The score is the sum of weight times both volumes over pairs of sounding classes, divided by the
// total volume. In the third case that is (1 * 100 * 100 + 2 * 100 * 50) / 150, about 133.3, with
// the pair (0, 4) counted once and not from both ends. With nothing sounding the result is 0
// instead of a division by zero.
TEST(TuningScore, GoodnessWeighsEveryPairOfSoundingPitchClassesOnceOverTheTotal) {
    const GoodnessCase cases[] = {
        {"one note, its diagonal weight", {{4, 100}}, {{4, 4, 3}}, 3.0 * 100 * 100 / 100},
        {"silent pitch classes add nothing", {{4, 100}}, {{4, 4, 3}, {4, 7, 50}, {7, 7, 9}}, 300},
        {"a pair once, plus both diagonals",
         {{0, 100}, {4, 50}},
         {{0, 0, 1}, {0, 4, 2}, {4, 4, 0}},
         (1.0 * 100 * 100 + 2.0 * 100 * 50) / 150},
        {"a pair stored from either end", {{11, 10}, {0, 10}}, {{11, 0, 5}}, 5.0 * 10 * 10 / 20},
        {"nothing sounding", {}, {{0, 0, 7}}, 0},
    };
    for (const auto& c : cases) {
        Tuning t;
        for (auto [a, b, w] : c.weights) t.setWeight(a, b, w);
        PitchStateNode s;
        for (auto [pc, vol] : c.vols) s.vols[pc] = vol;
        EXPECT_DOUBLE_EQ(t.goodness(s), c.expected) << c.what;
    }
}

TEST(TuningScore, MeanBendIsTheVolumeWeightedMeanInEngineUnits) {
    auto t = makeTuning({{0, 40}, {4, kThirdBend}, {7, 500}});
    PitchStateNode s;
    EXPECT_EQ(t->meanBend(s), 0);  // nothing sounding
    s.vols[0] = 100;
    s.vols[4] = 50;
    // In file units: (4000 - 56050) / 150 = -347. Class 7 has a bend of 500 but no volume and does
    // not enter the mean.
    EXPECT_DOUBLE_EQ(t->meanBend(s), (40.0 * 100 + kThirdBend * 50.0) * kFileBendToEngine / 150);
    // A total this small counts as silence; dividing by it would let rounding residue of released
    // notes decide the mean.
    s.vols[0] = 5e-6;  // total below 1e-05
    s.vols[4] = 0;
    EXPECT_EQ(t->meanBend(s), 0);
}

TEST_F(TuningEngineTest, CheckOneVolPrefersTheEarliestOfEqualTuningsAndNoneWhenNoneIsLoaded) {
    // With no tuning loaded there is nothing to return but null, and planRetune has to handle
    // that.
    EXPECT_EQ(engine.checkOneVol(engine.liveState), nullptr);
    engine.tunings.append(makeTuning({}, 2));
    engine.tunings.append(makeTuning({}, 2));
    engine.tunings.append(makeTuning({}, 1));
    const Tuning* first = &*engine.tunings.begin();
    engine.liveState.vols[3] = 100;
    // The scores are 200, 200 and 100: the first two tie and the earlier one must be returned.
    EXPECT_EQ(engine.checkOneVol(engine.liveState), first);
    engine.liveState.vols[3] = 0;  // nothing sounds: all score 0, the first wins
    EXPECT_EQ(engine.checkOneVol(engine.liveState), first);

    auto better = makeTuning({}, 2);
    better->setWeight(3, 3, 5);
    const Tuning* expected = better.get();
    engine.tunings.append(std::move(better));
    engine.liveState.vols[3] = 100;
    // The new tuning scores 5 * 100 = 500 and wins although it stands last, so position matters
    // for ties alone.
    EXPECT_EQ(engine.checkOneVol(engine.liveState), expected);
}

TEST_F(TuningEngineTest, CheckOneVolPicksWhatGoodnessRanksFirstOverManyTunings) {
    std::mt19937 rng(7);
    // Divided by 10 below, these give whole weights from -2 to 6. So few different values make
    // equal scores likely, and negative ones test that a score below zero is ranked properly.
    std::uniform_int_distribution<int32_t> weightOf(-20, 60);
    for (int n = 0; n < 21; ++n) {  // not a whole number of scoring blocks
        auto t = std::make_unique<Tuning>();
        for (int a = 0; a < kPitchClasses; ++a)
            for (int b = a; b < kPitchClasses; ++b) t->setWeight(a, b, weightOf(rng) / 10);
        engine.tunings.append(std::move(t));
        // Clones follow tunings 0, 5, 10, 15 and 20, which makes 26 in the list. The pointer
        // comparison below then tells a tuning from its equal copy.
        if (n % 5 == 0) engine.tunings.append(engine.tunings.prev()->clone());  // a tie
    }
    std::uniform_int_distribution<int> volOf(-60, 127);
    for (int trial = 0; trial < 300; ++trial) {
        PitchStateNode s;
        // The 61 values from -60 to 0 out of 188 become silence, so about a third of the classes
        // do not sound in a trial.
        for (double& v : s.vols) v = std::max(0, volOf(rng));
        EXPECT_EQ(engine.checkOneVol(s), test::plainChoice(engine.tunings, s)) << "trial " << trial;
    }
}

// The number of steps is the transition divided by the interval, rounded up, but at least 2: 256 /
// 64 gives 4, 300 / 64 gives 5 and 50 / 64 gives 2. If either time is zero or negative, a single
// step goes straight to the target. The first delta is 0 because that step is due at once.
TEST_F(TuningEngineTest, StepCountsAndDeltasFollowTheTransitionAndInterval) {
    engine.tunings.append(makeTuning({{4, kThirdBend}}));
    noteOn(4, 100, 1000);
    struct {
        int32_t transitionMs, intervalMs;
        std::vector<int32_t> deltas;
    } const cases[] = {
        {256, 64, {0, 64, 64, 64}},
        {300, 64, {0, 64, 64, 64, 64}},  // quotient 4, remainder 44
        {50, 64, {0, 64}},               // at least 2 steps
        {64, 64, {0, 64}},
        {0, 64, {0}},
        {256, 0, {0}},
        {-5, 64, {0}},
    };
    for (const auto& c : cases) {
        // The same queue is used for the cases in turn, so a plan must replace the steps of the
        // one before.
        ASSERT_EQ(engine.planRetune(queue, c.transitionMs, c.intervalMs, 0, 0), 0);
        EXPECT_EQ(stepDeltas(), c.deltas) << c.transitionMs << "/" << c.intervalMs;
        EXPECT_DOUBLE_EQ(queue.last()->bends[4], kThirdTarget);
        EXPECT_DOUBLE_EQ(queue.bends[4], kThirdTarget);
    }
}

// In file units the first step goes 64 / 256 of the way to -1121, to -280.25. The remaining
// -840.75 is divided evenly over the other three steps.
TEST_F(TuningEngineTest, WithoutSilentRetuningTheFirstStepMovesAQuarterThenAStraightLine) {
    engine.tunings.append(makeTuning({{4, kThirdBend}}));
    noteOn(4, 100, 1000);  // quiet for a second, bend unchanged; credit limited to 64
    ASSERT_EQ(engine.planRetune(queue, 256, 64, 0, 0), 0);
    const auto all = steps();
    ASSERT_EQ(all.size(), 4u);
    const double first = 64.0 / 256 * kThirdTarget;
    EXPECT_DOUBLE_EQ(all[0]->bends[4], first);
    EXPECT_DOUBLE_EQ(all[1]->bends[4], first + (kThirdTarget - first) / 3);
    EXPECT_DOUBLE_EQ(all[2]->bends[4], first + (kThirdTarget - first) * 2 / 3);
    // Compared exactly, unlike the steps before: the last step must be the target itself and not a
    // sum that rounding has moved off it.
    EXPECT_EQ(all[3]->bends[4], kThirdTarget);
    for (PitchState* s : all) EXPECT_EQ(s->sumVols(), 0);
}

// The credit is the time for which the class has been silent with its bend unchanged, and credit /
// transition is the part of the way taken in the first step. With silent retuning off it is capped
// at intervalMs; with it on, the planner walks back through the snapshots to find it.
TEST_F(TuningEngineTest, TheFirstStepMovesByTheCreditOverTheTransitionTimeAtMostAllTheWay) {
    using Setup = std::function<void()>;
    const struct {
        const char* what;
        Setup setup;  // ends with pitch class 4 sounding
        int32_t transitionMs;
        int32_t silent;
        double factor;  // of the way from the present bend to the target
    } cases[] = {
        {"quiet for a second, silent retuning off: credit up to intervalMs", [&] { noteOn(4, 100, 1000); }, 256, 0,
         64.0 / 256},
        {"quiet for a second, silent retuning on: all the way", [&] { noteOn(4, 100, 1000); }, 256, 1, 1},
        {"released 100 ms ago, no snapshot in between",
         [&] {
             // The snapshots at the two note-ons show class 4 silent and the one at the release
             // shows it sounding, so the walk counts the last 100 ms and stops there.
             noteOn(4, 100, 1000);
             noteOff(4, 100, 400);
             noteOn(4, 100, 100);
         },
         256, 1, 100.0 / 256},
        {"released 65 ms ago: the walk ends past intervalMs",
         [&] {
             // One millisecond more than the interval of 64, which is enough for the sounding
             // snapshot to end the walk.
             noteOn(4, 100, 1000);
             noteOff(4, 100, 400);
             noteOn(4, 100, 65);
         },
         256, 1, 65.0 / 256},
        {"released exactly intervalMs ago: the walk goes on",
         [&] {
             // A silence of 64 ms is not past the interval, so the sounding snapshot does not end
             // the walk. It goes on through the 400 ms before the release, and the credit exceeds
             // the transition of 256.
             noteOn(4, 100, 1000);
             noteOff(4, 100, 400);
             noteOn(4, 100, 64);
         },
         256, 1, 1},
        {"a short history: the walk ends past the oldest snapshot",
         [&] {
             // Four gaps of 20 ms are the whole history, so the credit is 80 and not an assumed
             // endless silence.
             snapshot(20);
             snapshot(20);
             snapshot(20);
             noteOn(4, 100, 20);
         },
         256, 1, 80.0 / 256},
        {"another bend 50 ms ago",
         [&] {
             // Silence alone is not enough: the bend must have been the same too. Counting back
             // from the note, 20 + 30 = 50 ms pass before the snapshot with the other bend.
             snapshot(1000);                   // bend 0 here
             engine.liveState.bends[4] = 0.5;  // a step sent since
             snapshot(30);
             noteOn(4, 100, 20);
         },
         256, 1, 50.0 / 256},
        {"credit 64 against a 50 ms transition: stops at the target", [&] { noteOn(4, 100, 1000); }, 50, 0, 1},
    };
    for (const auto& c : cases) {
        engine.clearRecording();
        engine.liveState.clear();
        engine.tunings.clear();
        engine.tunings.append(makeTuning({{4, kThirdBend}}));
        c.setup();
        // Read after the setup, because a case may change the bend; the first step is measured
        // from here.
        const double from = engine.liveState.bends[4];
        ASSERT_EQ(engine.planRetune(queue, c.transitionMs, 64, 0, c.silent), 0) << c.what;
        EXPECT_DOUBLE_EQ(queue.first()->bends[4], from + c.factor * (kThirdTarget - from)) << c.what;
    }
}

// The walk crosses the snapshots of one millisecond at once; it must end where the walk one
// snapshot at a time ends. Held against that walk (the history with its same-time runs forgotten)
// over random histories with bursts, gaps about the interval, bends that change and notes that
// come and go, and a snapshot put in between others.
TEST_F(TuningEngineTest, TheCreditWalkAcrossBurstsEndsWhereTheStepByStepWalkEnds) {
    engine.tunings.append(makeTuning({{4, kThirdBend}, {7, 160}, {11, -961}}));
    std::mt19937 random(17);
    auto pick = [&](std::initializer_list<int32_t> values) {
        return values.begin()[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random)];
    };
    auto planned = [&](int32_t transition, int32_t silent) {
        std::vector<double> bends;
        // An empty vector stands for a refused plan, so a refusal on one side alone shows up as a
        // difference.
        if (engine.planRetune(queue, transition, 64, 0, silent) == 0)
            bends.assign(queue.first()->bends, queue.first()->bends + kPitchClasses);
        return bends;
    };
    // Plans with the same-time runs of the snapshots taken away, which leaves the walk no
    // shortcut. The runs are put back afterwards in the same order, as the next rounds go on
    // building on this history.
    auto stepByStep = [&](int32_t transition, int32_t silent) {
        std::vector<PitchState::SameTimeRun> kept;
        for (PitchState* s = engine.liveState.next; s != &engine.liveState; s = s->next) {
            kept.push_back(s->sameTime());
            s->setSameTime({});
        }
        std::vector<double> bends = planned(transition, silent);
        std::size_t i = 0;
        for (PitchState* s = engine.liveState.next; s != &engine.liveState; s = s->next) s->setSameTime(kept[i++]);
        return bends;
    };
    int compared = 0;
    for (int i = 0; i < 3000; ++i) {
        // Nearly half of the gaps are 0 and so build bursts within one millisecond; 63, 64 and 65
        // lie around the interval, where the walk's stopping rule changes.
        const int32_t gap = pick({0, 0, 0, 0, 0, 1, 10, 63, 64, 65, 300});
        const int pc = std::uniform_int_distribution<int>(0, 11)(random);
        switch (std::uniform_int_distribution<int>(0, 3)(random)) {
        case 0: noteOn(pc, 80, gap); break;
        case 1:
            // Each note adds 80, so this keeps the volume from going below zero. If the class is
            // silent, the round records nothing.
            if (engine.liveState.vols[pc] >= 80) noteOff(pc, 80, gap);
            break;
        case 2:
            // With three possible bends a class often gets the one it had before, so runs of
            // unchanged bends occur as well as changes.
            engine.liveState.bends[pc] = pick({0, 1, 2}) * 0.25;  // a step sent
            snapshot(gap);
            break;
        default:
            if (i % 500 == 250) {  // a snapshot for an event put in between, as stateForEvent allows
                auto* e = new MevControl(0xB0, 3);
                // Placed before the newest event, so its snapshot goes into the middle of the
                // history and may fall inside an existing run.
                engine.recordBefore(engine.lastRecorded(), std::unique_ptr<MevBase>(e));
                stateForEvent(e);
            }
        }
        if (i % 3 != 0) continue;
        for (const auto& [transition, silent] : {std::pair{256, 0}, std::pair{256, 1}, std::pair{1000, 1}}) {
            ASSERT_EQ(planned(transition, silent), stepByStep(transition, silent)) << "after " << i << " events";
            ++compared;
        }
    }
    // Every third of the 3000 rounds is compared under three settings: 1000 * 3.
    EXPECT_EQ(compared, 3000);
}

TEST_F(TuningEngineTest, APitchClassThatDoesNotSoundKeepsItsBendInEveryStep) {
    engine.tunings.append(makeTuning({{2, 900}, {4, kThirdBend}}));
    engine.liveState.bends[2] = 0.3;
    noteOn(4, 100, 1000);
    ASSERT_EQ(engine.planRetune(queue, 256, 64, 1, 1), 0);
    // The tuning would give class 2 a bend of 900 file units. As no note of that class sounds, its
    // target is the bend it already has.
    EXPECT_EQ(queue.bends[2], 0.3);
    for (PitchState* s : steps()) EXPECT_EQ(s->bends[2], 0.3);
}

TEST_F(TuningEngineTest, CentringPutsTheVolumeWeightedMeanOfTheTargetsAtZero) {
    engine.tunings.append(makeTuning({{0, 300}, {4, kThirdBend}}));
    noteOn(4, 100, 1000);
    ASSERT_EQ(engine.planRetune(queue, 256, 64, 1, 1), 0);
    // The mean of a single note is its own target, so taking it off leaves exactly 0.
    EXPECT_EQ(queue.bends[4], 0);  // one note: the centre bend
    EXPECT_EQ(queue.last()->bends[4], 0);

    noteOn(0, 50, 10);
    ASSERT_EQ(engine.planRetune(queue, 256, 64, 1, 1), 0);
    // In file units the mean is (300 * 50 - 1121 * 100) / 150, about -647.3, which moves the
    // targets to about 947.3 and -473.7. Weighted with 50 and 100 they cancel, and their distance
    // of 1421 is kept.
    EXPECT_NEAR(queue.bends[0] * 50 + queue.bends[4] * 100, 0, 1e-12);
    EXPECT_DOUBLE_EQ(queue.bends[0] - queue.bends[4], (300 - kThirdBend) * kFileBendToEngine);
}

TEST_F(TuningEngineTest, NothingSoundingPlansStepsThatChangeNoBend) {
    engine.tunings.append(makeTuning({{4, kThirdBend}}));
    engine.liveState.bends[4] = -0.2;
    // Centring is on here with a total volume of 0, so this also covers the mean of nothing.
    ASSERT_EQ(engine.planRetune(queue, 256, 64, 1, 0), 0);
    for (PitchState* s : steps()) EXPECT_EQ(s->bends[4], -0.2);
}

TEST_F(TuningEngineTest, WithoutTuningsThePlanIsRefusedAndTheQueueLeftEmpty) {
    engine.tunings.append(makeTuning({{4, kThirdBend}}));
    noteOn(4, 100, 1000);
    ASSERT_EQ(engine.planRetune(queue, 256, 64, 0, 0), 0);
    // Gives the fields values that the refused plan must reset, next to lastSend, which it must
    // keep: when the last bend was sent stays true without a plan.
    queue.delta = 30;  // usedUp
    queue.lastSend = 1234;
    engine.tunings.clear();
    EXPECT_EQ(engine.planRetune(queue, 256, 64, 0, 0), -1);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.delta, 0);
    EXPECT_EQ(queue.bends[4], 0);
    EXPECT_EQ(queue.lastSend, 1234u);
}

TEST_F(TuningEngineTest, OnPlannedIsToldOfEveryFilledPlanWithTheTuningChosen) {
    engine.tunings.append(makeTuning({}, 1));
    engine.tunings.append(makeTuning({{4, kThirdBend}}, 2));
    // The list's prev() is its last element, which scores 200 against the 100 of the first.
    const Tuning* second = static_cast<const Tuning*>(engine.tunings.prev());  // scores higher
    std::vector<const Tuning*> told;
    std::vector<size_t> stepsWhenTold;
    engine.onPlanned = [&](const Tuning& chosen, const RetuneQueue& q) {
        told.push_back(&chosen);
        // Counting the steps inside the callback shows that it runs after the queue has been
        // filled, so a listener can read the finished plan.
        stepsWhenTold.push_back(steps().size());
        EXPECT_EQ(&q, &queue);
        EXPECT_DOUBLE_EQ(q.bends[4], kThirdTarget);
    };
    noteOn(4, 100, 1000);
    ASSERT_EQ(engine.planRetune(queue, 256, 64, 0, 0), 0);
    EXPECT_EQ(told, std::vector<const Tuning*>{second});
    EXPECT_EQ(stepsWhenTold, std::vector<size_t>{4});

    engine.tunings.clear();
    EXPECT_EQ(engine.planRetune(queue, 256, 64, 0, 0), -1);
    EXPECT_EQ(told.size(), 1u) << "no plan, no call";
}

TEST_F(TuningEngineTest, ARefilledQueueStartsWithUsedUpAtZero) {
    engine.tunings.append(makeTuning({{4, kThirdBend}}));
    noteOn(4, 100, 1000);
    queue.delta = 500;
    ASSERT_EQ(engine.planRetune(queue, 256, 64, 0, 0), 0);
    EXPECT_EQ(queue.delta, 0);
}

// A tuning of the steady-choice cases: its diagonal weight and the bends it gives.
struct CaseTuning {
    // Decides the score: with notes 0 and 4 at volume 100 each it is 100 times this weight, so
    // equal diagonals make a tie.
    int32_t diagonal;
    std::vector<std::pair<int, int32_t>> bends;
};

struct SteadyCase {
    const char* what;
    std::vector<CaseTuning> tunings;
    // Classes not listed here have a live bend of 0.
    std::vector<std::pair<int, int32_t>> liveBends;  // pitch class, in file units
    int32_t center;
    int steady;  // the index of the tuning the steady choice takes
    int plain;   // and of checkOneVol's
};

// C and E sound at velocity 100 in every case (pitch classes 0 and 4).
TEST_F(TuningEngineTest, TheSteadyChoiceMovesTheSoundingNotesLeastAmongTheBestScoresOnly) {
    // The movement is the sum over sounding classes of the distance between the present bend and
    // the target, after centring if that is on. Take the two cases with shifts of 1000. Uncentred,
    // the first tuning moves 100 + 100 = 200 and the second 1000 + 1000 = 2000. Centred, the
    // second has a mean of 1000, its targets become 0 and its movement is 0, so it wins. The plain
    // choice stays with the first, as the scores are equal.
    const SteadyCase cases[] = {
        {"a later tuning nearer the present bends wins",
         {{1, {{4, kThirdBend}}}, {1, {{4, -600}}}},
         {{4, -600}},
         0,
         1,
         0},
        {"equal movements go to the earlier tuning", {{1, {{0, 100}}}, {1, {{0, -100}}}, {1, {{0, 100}}}}, {}, 0, 0, 0},
        {"a higher score wins however far it moves",
         {{1, {{4, kThirdBend}}}, {2, {{4, 3000}}}},
         {{4, kThirdBend}},
         0,
         1,
         1},
        {"a lower score between two equal ones changes nothing",
         {{1, {{4, kThirdBend}}}, {0, {{4, -600}}}, {1, {{4, -600}}}},
         {{4, -600}},
         0,
         2,
         0},
        {"pitch classes not sounding are not counted",
         {{1, {{4, kThirdBend}, {9, 3000}}}, {1, {{4, kThirdBend}}}},
         {{9, 0}},
         0,
         0,
         0},
        {"uncentred, a tuning shifted as a whole moves by its shift",
         {{1, {{0, 100}, {4, -100}}}, {1, {{0, 1000}, {4, 1000}}}},
         {},
         0,
         0,
         0},
        {"centred, the shift is taken off first",
         {{1, {{0, 100}, {4, -100}}}, {1, {{0, 1000}, {4, 1000}}}},
         {},
         1,
         1,
         0},
        {"centred, from bends already centred",
         {{1, {{0, 1000}, {4, 1000}}}, {1, {{0, 100}, {4, -100}}}},
         {{0, 100}, {4, -100}},
         1,
         1,
         0},
    };
    for (const SteadyCase& c : cases) {
        engine.tunings.clear();
        std::vector<const Tuning*> list;
        for (const CaseTuning& t : c.tunings) {
            auto tuning = std::make_unique<Tuning>();
            for (int p = 0; p < kPitchClasses; ++p) tuning->setWeight(p, p, t.diagonal);
            for (auto [pc, bend] : t.bends) tuning->bends[static_cast<std::size_t>(pc)] = bend;
            // Noted before the move below: the tuning changes its owner, not its address, so the
            // pointer can be compared with what the engine returns.
            list.push_back(tuning.get());
            engine.tunings.append(std::move(tuning));
        }
        engine.liveState.zeroBends();
        for (auto [pc, bend] : c.liveBends) engine.liveState.bends[pc] = bend * kFileBendToEngine;
        engine.liveState.zeroVols();
        engine.liveState.vols[0] = engine.liveState.vols[4] = 100;

        EXPECT_EQ(engine.checkSteady(engine.liveState, c.center), list[static_cast<std::size_t>(c.steady)]) << c.what;
        EXPECT_EQ(engine.checkOneVol(engine.liveState), list[static_cast<std::size_t>(c.plain)]) << c.what;
        // planRetune takes them as steady says, and aims at the chosen tuning's targets.
        for (int32_t steady : {0, 1}) {
            const Tuning* told = nullptr;
            engine.onPlanned = [&told](const Tuning& chosen, const RetuneQueue&) { told = &chosen; };
            // A transition of 0 gives a plan of one step, which is enough here since the targets
            // stand in the queue itself.
            ASSERT_EQ(engine.planRetune(queue, 0, 64, c.center, 0, steady), 0);
            const Tuning* expected = list[static_cast<std::size_t>(steady ? c.steady : c.plain)];
            EXPECT_EQ(told, expected) << c.what << ", steady " << steady;
            const double offset = c.center ? -expected->meanBend(engine.liveState) : 0.0;
            EXPECT_EQ(queue.bends[4], expected->bends[4] * kFileBendToEngine + offset) << c.what;
        }
        // The callback refers to a local variable of the loop body, so it must not stay installed
        // after it.
        engine.onPlanned = nullptr;
    }
}

TEST_F(TuningEngineTest, TheSteadyChoiceIsTheFirstTuningWhenNothingSoundsAndNoneWithoutTunings) {
    EXPECT_EQ(engine.checkSteady(engine.liveState, 0), nullptr);
    engine.tunings.append(makeTuning({{4, kThirdBend}}));
    engine.tunings.append(makeTuning());
    // All scores and movements are 0 in silence, so the order in the list decides.
    EXPECT_EQ(engine.checkSteady(engine.liveState, 1), &*engine.tunings.begin());
    engine.tunings.clear();
    EXPECT_EQ(engine.planRetune(queue, 256, 64, 0, 0, 1), -1);
    EXPECT_TRUE(queue.empty());
}

// The steady choice written out plainly from its rule: every goodness, the best of them, then
// among the tunings scoring exactly that the least movement, the earliest of equal ones.
const Tuning* steadyModel(const TuningList& tunings, const PitchState& s, int32_t center) {
    double best = -1e20;
    for (const Tuning& t : tunings) best = std::max(best, t.goodness(s));
    const Tuning* chosen = nullptr;
    double least = 0;
    for (const Tuning& t : tunings) {
        // The comparison with the best score is exact on purpose: a tuning that scores a little
        // lower is no candidate, however near it lies.
        if (t.goodness(s) != best || best == -1e20) continue;
        const double offset = center ? -t.meanBend(s) : 0.0;
        double movement = 0;
        for (int p = 0; p < kPitchClasses; ++p)
            if (s.vols[p] > 0) movement += std::fabs(t.bend(p) * kFileBendToEngine + offset - s.bends[p]);
        // A strict comparison, so a later tuning with the same movement does not replace an
        // earlier one.
        if (chosen == nullptr || movement < least) {
            chosen = &t;
            least = movement;
        }
    }
    return chosen;
}

// The shipped files tie often: a lone note in every tuning, many chords in several keys. With
// centring a lone note's movements differ only by rounding, so this also holds the centring
// offset to Tuning::meanBend's bit for bit.
TEST_F(TuningEngineTest, TheSteadyChoiceIsThePlainModelsOverRandomStatesOfTheShippedTunings) {
    for (const char* name : {"equal.tux", "just5.tux", "meantone.tux", "pythag.tux"}) {
        const std::string path = std::string(TEMBRIX_SOURCE_DIR) + "/tunings/" + name;
        ASSERT_EQ(engine.tunings.addTunFile(path.c_str()), 0) << path;
    }
    std::vector<const Tuning*> all;
    for (const Tuning& t : engine.tunings) all.push_back(&t);
    std::mt19937 rng(18);
    std::uniform_int_distribution<int> pcOf(0, kPitchClasses - 1), countOf(1, 5), velocityOf(1, 127),
        tuningOf(0, static_cast<int>(all.size()) - 1), kindOf(0, 3);
    std::uniform_real_distribution<double> bendOf(-20, 20);
    int ties = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        PitchStateAnch& live = engine.liveState;
        live.zeroVols();
        // One to five notes, and a class drawn twice adds up its velocities, so volumes above 127
        // occur.
        for (int n = countOf(rng); n > 0; --n) live.vols[pcOf(rng)] += velocityOf(rng);
        // Present bends as plans leave them: some tuning's targets, centred or not, or anything.
        const Tuning& before = *all[static_cast<std::size_t>(tuningOf(rng))];
        // 0 takes the tuning's bends as they are, 1 centres them, 2 sets zero bends and 3 draws
        // random ones.
        const int kind = kindOf(rng);
        const double offset = kind == 1 ? -before.meanBend(live) : 0.0;
        for (int p = 0; p < kPitchClasses; ++p)
            live.bends[p] = kind == 3 ? bendOf(rng) : kind == 2 ? 0.0 : before.bend(p) * kFileBendToEngine + offset;
        for (int32_t center : {0, 1}) {
            const Tuning* expected = steadyModel(engine.tunings, live, center);
            ASSERT_NE(expected, nullptr);
            EXPECT_EQ(engine.checkSteady(live, center), expected) << "trial " << trial << ", center " << center;
            // The two choices can differ only where several tunings share the best score, so this
            // counts the states in which the movement decided.
            if (expected != engine.checkOneVol(live)) ++ties;
            ASSERT_EQ(engine.planRetune(queue, 0, 64, center, 0, 1), 0);
            const double shift = center ? -expected->meanBend(live) : 0.0;
            for (int p = 0; p < kPitchClasses; ++p) {
                const double target = live.vols[p] > 0 ? expected->bend(p) * kFileBendToEngine + shift : live.bends[p];
                EXPECT_EQ(queue.bends[p], target) << "trial " << trial << ", pitch class " << p;
            }
        }
    }
    // Out of 4000 comparisons. Without this floor the test could pass on states where both choices
    // agree anyway.
    EXPECT_GT(ties, 1000) << "the states hardly tested ties";
}

// The 14-bit value setBend puts on the wire for an engine bend (range 2, as the relay sends it).
int wireBend(double engineBend) {
    MevPchBend bend(0xE0 + 4, 3);
    EXPECT_EQ(bend.setBend(engineBend, 2), 0);
    // A pitch bend message carries the low seven bits first: the centre 8192 is sent as 0 and 64,
    // and 64 << 7 gives it back.
    return bend.byteAt(1) | (bend.byteAt(2) << 7);
}

TEST_F(TuningEngineTest, LargeFileBendsAndCentringStillReachTheWireAsValid14BitBends) {
    // Bends far outside any range. With volumes 1, 127 and 64 the mean is -1302500, so centring
    // pushes the target of class 0 further out, to 3302500.
    engine.tunings.append(makeTuning({{0, 2000000}, {4, -2000000}, {7, 30000}}));
    noteOn(0, 1, 1000);
    noteOn(4, 127, 0);
    noteOn(7, 64, 0);
    for (int center = 0; center < 2; ++center) {
        for (int32_t transitionMs : {0, 50, 256}) {
            ASSERT_EQ(engine.planRetune(queue, transitionMs, 64, center, 0), 0);
            for (PitchState* s : steps()) {
                for (double b : s->bends) {
                    const int v = wireBend(b);
                    EXPECT_GE(v, 0) << b;
                    EXPECT_LE(v, 16383) << b;
                }
            }
        }
    }
    // Beyond either end the value is held at the limit; wrapping around would send the opposite
    // bend.
    EXPECT_EQ(wireBend(1e9), 16383);
    EXPECT_EQ(wireBend(-1e9), 0);
    EXPECT_EQ(wireBend(0), 8192);
}

}  // namespace
}  // namespace tembrix

namespace tembrix {
namespace {

// The snapshots' and events' deltas of an engine, for comparing two.
std::vector<int32_t> historyOf(const TuningEngine& engine) {
    std::vector<int32_t> deltas;
    for (const PitchState* s = engine.liveState.next; s != &engine.liveState; s = s->next) deltas.push_back(s->delta);
    // Separates the two lists, so an entry missing from one cannot be made up for by an extra one
    // in the other.
    deltas.push_back(-1);
    for (const MevBase* e = engine.recording().next; e != &engine.recording(); e = e->next) deltas.push_back(e->delta);
    return deltas;
}

// forgetBefore finds its cut from what trackHistory kept after each append exactly where its walk
// back from the newest snapshot finds it: the same history is forgotten, through snapshots tied to
// earlier events (stateForEvent splits a span there) and forgetting that already happened.
TEST(TuningEngineHistory, ATrackedCutForgetsExactlyWhatTheWalkBackForgets) {
    // Both engines get the same events and snapshots. Just one of them tracks its history after
    // each append, and both are told to forget at the same moments.
    TuningEngine tracked, walked;
    std::mt19937 random(7);
    constexpr int32_t kHorizonMs = 3000;
    for (int i = 0; i < 6000; ++i) {
        // Deltas that often meet the horizon exactly: 3000 ms is a sum of many of them.
        const auto delta = static_cast<int32_t>(10 * (random() % 4));
        // Drawn once per round, outside the loop over the engines, so both take the same path. The
        // first rounds are left out because the list needs two earlier events to step back to.
        const bool earlier = i > 10 && random() % 9 == 0;  // a snapshot for an event further back
        for (TuningEngine* engine : {&tracked, &walked}) {
            auto note = std::make_unique<MevNoteOn>(0x90, 3);
            note->doFeed(60);
            note->doFeed(90);
            note->delta = delta;
            note->setPending(false);
            MevBase* e = note.get();
            engine->record(std::move(note));
            // The newest event then stays without a snapshot for now, and the one two places back
            // gets it, unless it already has one.
            if (earlier) e = e->prev->prev;
            if (e->v1p == nullptr) stateForEvent(e);
        }
        tracked.trackHistory(kHorizonMs);
        // Forgetting now and then instead of after each append lets the tracked cut move on over
        // many events in between.
        if (i % 97 == 0) {
            tracked.forgetBefore(kHorizonMs, tracked.recording().last());
            walked.forgetBefore(kHorizonMs, walked.recording().last());
            ASSERT_EQ(historyOf(tracked), historyOf(walked)) << "after " << i << " events";
        }
    }
    // The 6000 events alone would exceed this bound, while 3000 ms at 15 ms on average keep some
    // 200 of them.
    EXPECT_LT(historyOf(tracked).size(), 2000u) << "nothing was forgotten";
}

// On the process thread with the block pools dry, a plan keeps the steps it could make, the
// last at the targets, and an event gets no snapshot.
TEST_F(TuningEngineTest, WithThePoolsDryAPlanEndsAtItsTargetsAndAnEventGoesWithoutASnapshot) {
    engine.tunings.append(makeTuning({{4, kThirdBend}}));
    noteOn(4, 100, 1000);
    auto* control = new MevControl(0xB0, 3);  // made here: the heap
    // Fills the pools first, so that the thread below starts from full ones and drains a known
    // supply.
    rt::refillPools();
    std::thread([&] {
        // Marks this thread as the process thread, on which allocations are served from the pools
        // and fail when those are empty.
        rt::ProcessThreadScope mark;
        ASSERT_TRUE(mark.holds());
        // Every block taken, largest first (a dry class takes the larger classes' blocks); then
        // two pitch states' worth given back.
        std::vector<void*> taken, states;
        for (int c = rt::kPoolClasses - 1; c >= 0; --c)
            while (void* b = rt::allocate(rt::blockBytes(c))) (c == rt::kPitchStateClass ? states : taken).push_back(b);
        ASSERT_GE(states.size(), 2u);
        // Two blocks for a plan that wants four steps, so the shortage comes in the middle of the
        // plan.
        for (int k = 0; k < 2; ++k) {
            rt::deallocate(states.back());
            states.pop_back();
        }

        EXPECT_EQ(engine.planRetune(queue, 256, 64, 0, 0), 0);
        // Shortened to two steps, the plan must still end at the target: a glide cut off halfway
        // would leave the note out of tune.
        EXPECT_EQ(stepDeltas(), (std::vector<int32_t>{0, 64})) << "not the two steps there were blocks for";
        EXPECT_DOUBLE_EQ(queue.last()->bends[4], kThirdTarget) << "the glide does not end at its target";
        EXPECT_DOUBLE_EQ(queue.bends[4], kThirdTarget);

        // Recording must work without a free block, as the event exists already. The plan has used
        // up both pitch states, so there is none for the snapshot and the event stays untied.
        engine.record(std::unique_ptr<MevBase>(control));
        EXPECT_EQ(stateForEvent(control), nullptr);
        EXPECT_EQ(control->v1p, nullptr);
        // Returns the blocks of the two steps while this thread is still marked, before the
        // drained ones go back.
        queue.clear();
        for (void* b : taken) rt::deallocate(b);
        for (void* b : states) rt::deallocate(b);
    }).join();
}

}  // namespace
}  // namespace tembrix
