// The hand-over of a finished journal to its take, and of a journal left by a crash to a
// recovered take, each cut short at every one of its steps (a hook that stops it there, as a
// crash would): whatever instant it hits, the starts that follow keep the take under exactly one
// name, holding the whole recording, and leave no journal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "relay/core/recording_journal.h"
#include "testing/temp_folder.h"
#include "testing/text_files.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;
using takes::HandOverStep;

constexpr const char* kStamp = "20261224-193005";
constexpr const char* kText = "90 5:0 40      F1 64 00      80 5:0 40 \n";

struct Crash {};  // what the hook throws: the rest of the hand-over never happens

std::optional<HandOverStep> crashAt;

void crashHook(HandOverStep step) {
    if (crashAt == step) throw Crash{};
}

// what() with the hand-over stopped at step (none: it runs whole); whether it was stopped.
template <class What>
bool cutAt(std::optional<HandOverStep> step, What what) {
    crashAt = step;
    takes::handOverHook = crashHook;
    bool cut = false;
    try {
        what();
    } catch (const Crash&) {
        cut = true;
    }
    takes::handOverHook = nullptr;
    crashAt.reset();
    return cut;
}

// The recordings in takes/ (the MIDI file beside each left out).
std::vector<std::string> namesInTakes() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(takes::kFolder))
        if (entry.path().extension() != ".mid") names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

const std::optional<HandOverStep> kSteps[] = {std::nullopt, HandOverStep::kBeforeLink, HandOverStep::kLinked,
                                              HandOverStep::kUnlinked};

std::string stepName(std::optional<HandOverStep> step) {
    if (!step) return "none";
    switch (*step) {
    case HandOverStep::kBeforeLink: return "before the link";
    case HandOverStep::kLinked: return "between the link and the unlink";
    case HandOverStep::kUnlinked: return "after the unlink";
    }
    return "?";
}

class JournalHandOver : public test::InTempFolder {};

TEST_F(JournalHandOver, ACrashAtAnyStepOfTheStopOrOfTheRecoveryLeavesTheTakeUnderOneName) {
    for (const auto stopCut : kSteps) {
        for (const auto recoveryCut : kSteps) {
            SCOPED_TRACE("the stop cut " + stepName(stopCut) + ", the recovery cut " + stepName(recoveryCut));
            fs::remove_all(takes::kFolder);
            const std::string journal = takes::journalPath(kStamp);
            ASSERT_TRUE(test::writeFile(journal, kText));
            if (stopCut) cutAt(stopCut, [&] { takes::keepJournal(journal, kStamp); });  // a crash at the stop
            // else: a crash while relaying, before the stop
            cutAt(recoveryCut, [] { takes::takeRecoveredJournals(); });  // the next start, perhaps cut too
            takes::takeRecoveredJournals();                              // the start after it
            takes::takeRecoveredJournals();                              // and any later one: nothing more

            const bool linkedAtStop = stopCut && *stopCut != HandOverStep::kBeforeLink;
            const std::string take = std::string(kStamp) + (linkedAtStop ? ".hp" : "-recovered.hp");
            EXPECT_EQ(namesInTakes(), std::vector<std::string>{take});
            EXPECT_EQ(test::readFile(fs::path(takes::kFolder) / take), kText);
        }
    }
}

// The folders a crash can leave, laid out by hand: a journal and a take that are one file (the
// link made, the unlink not) is the take alone once a start has looked, with the MIDI file the
// cut hand-over did not write.
TEST_F(JournalHandOver, AJournalThatIsAlsoATakeIsRecoveredAsThatTakeAlone) {
    for (const char* take : {"20261224-193005.hp", "20261224-193005-recovered.hp", "20261224-193005-recovered-2.hp"}) {
        SCOPED_TRACE(take);
        fs::remove_all(takes::kFolder);
        const std::string journal = takes::journalPath(kStamp);
        ASSERT_TRUE(test::writeFile(journal, kText));
        fs::create_hard_link(journal, fs::path(takes::kFolder) / take);
        EXPECT_EQ(takes::takeRecoveredJournals(), 0);
        EXPECT_EQ(namesInTakes(), std::vector<std::string>{take});
        EXPECT_EQ(test::readFile(fs::path(takes::kFolder) / take), kText);
        EXPECT_TRUE(fs::exists((fs::path(takes::kFolder) / take).replace_extension(".mid")));
    }
}

// Without a crash a stop's take keeps its own name and a later start finds nothing to recover.
TEST_F(JournalHandOver, AWholeHandOverLeavesNothingToRecover) {
    const std::string journal = takes::journalPath(kStamp);
    ASSERT_TRUE(test::writeFile(journal, kText));
    EXPECT_EQ(takes::keepJournal(journal, kStamp), std::string(takes::kFolder) + "/" + kStamp + ".hp");
    EXPECT_EQ(takes::takeRecoveredJournals(), 0);
    EXPECT_EQ(namesInTakes(), std::vector<std::string>{std::string(kStamp) + ".hp"});
}

}  // namespace
}  // namespace tembrix
