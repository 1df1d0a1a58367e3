// The recording of a run: at true times, released at the stop, kept as a take, streamed to a
// journal that survives a crash, with bounded memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "events/hex_event_file.h"
#include "events/mev_anch.h"
#include "events/smf_read.h"
#include "relay/core/recording_journal.h"
#include "relay/core/tests/relay_fixture.h"
#include "testing/file_size_limit.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;

class RecordingTest : public RelayTest {
protected:
    // One relay pass at every clock millisecond from the present one to ms, as a replay makes.
    void passUpTo(uint32_t ms) {
        for (uint32_t t = clock.now(); msDiff(kT0 + ms, t) >= 0; ++t) {
            clock.set(t);
            core->relayPass();
        }
    }
    // The messages of the recording with the clock time (after kT0) each stands at.
    static std::vector<std::pair<int64_t, Bytes>> timedMessages(const MevAnch& list) {
        std::vector<std::pair<int64_t, Bytes>> messages;
        int64_t at = 0;
        for (const Recorded& r : recordedOf(list)) {
            at += r.delta;
            if (!r.bytes.empty()) messages.push_back({at, r.bytes});
        }
        return messages;
    }
    static std::vector<std::pair<int64_t, Bytes>> timedMessagesOf(const char* path) {
        MevAnch list;
        EXPECT_EQ(HexEventFile(path, &list).read(nullptr), 0) << path;
        return timedMessages(list);
    }
    static std::vector<std::pair<int64_t, Bytes>> timedMessagesOfMidiFile(const std::string& path) {
        MevAnch list;
        SmfError error;
        EXPECT_EQ(readSmfFile(path.c_str(), list, error), 0) << path << ": " << describeSmfError(error);
        return timedMessages(list);
    }
};

TEST_F(RecordingTest, EveryInputStandsAtItsArrivalAndEveryStepAtItsDueTime) {
    // A C-E-G chord held 150 ms, then a note from 200 to 400 ms, every 500 ms: each note-off
    // that plans nothing arrives while a glide is under way.
    beginRun();
    std::vector<std::pair<uint32_t, Bytes>> played;
    for (uint32_t bar = 0; bar < 8; ++bar) {
        const uint32_t t = bar * 500;
        for (const auto& [at, bytes] : std::vector<std::pair<uint32_t, Bytes>>{
                 {t, {0x90, 60, 100}},
                 {t, {0x90, 64, 100}},
                 {t, {0x90, 67, 100}},
                 {t + 150, {0x80, 60, 0}},
                 {t + 150, {0x80, 64, 0}},
                 {t + 150, {0x80, 67, 0}},
                 {t + 170, {0xB0, 7, 90}},  // a controller in the middle of the glide
                 {t + 200, {0x90, 62, 90}},
                 {t + 400, {0x80, 62, 0}}}) {
            if (at > 0) passUpTo(at - 1);
            play(at, bytes);
            played.push_back({at, bytes});
            core->relayPass();
        }
    }
    passUpTo(4000);
    core->OnStopRelay();

    // Each played message is recorded at its arrival, moved to its pitch class's channel.
    std::vector<std::pair<int64_t, Bytes>> notes;
    for (const auto& [at, bytes] : timedMessages(core->engine().recording()))
        if ((bytes[0] & 0xE0) == 0x80 || bytes == Bytes{0xB0, 7, 90}) notes.push_back({at, bytes});
    ASSERT_EQ(notes.size(), played.size());
    for (std::size_t i = 0; i < played.size(); ++i) EXPECT_EQ(notes[i].first, played[i].first) << "message " << i;
    EXPECT_EQ(logText().find("GLITCH"), std::string::npos);

    // The glides' bends stand at the due times of their steps: 64 ms apart from a plan's note.
    for (const auto& [at, bytes] : timedMessages(core->engine().recording())) {
        if ((bytes[0] & 0xF0) != 0xE0 || at == 0) continue;
        const int64_t sinceNote = (at % 500) < 200 ? at % 500 : at % 500 - 200;
        EXPECT_EQ(sinceNote % 64, 0) << "a bend at " << at;
    }
}

TEST_F(RecordingTest, TheStopReleasesAndRecordsTheNotesStillSounding) {
    beginRun();
    play(0, {0x90, 64, 100});
    core->relayPass();
    play(10, {0x90, 64, 90});  // struck again before its release: two to end
    core->relayPass();
    play(20, {0x90, 61, 80});
    core->relayPass();
    play(30, {0x80, 61, 0});  // this one ends before the stop
    core->relayPass();
    clock.set(kT0 + 900);
    synth->clear();
    core->OnStopRelay();

    const std::vector<Recorded> recorded = recordedOf(core->engine().recording());
    ASSERT_GE(recorded.size(), 2u);
    EXPECT_EQ(std::vector<Recorded>(recorded.end() - 2, recorded.end()),
              (std::vector<Recorded>{{900 - 30, {0x84, 64, 0x40}}, {0, {0x84, 64, 0x40}}}));
    EXPECT_EQ(synth->received(), (std::vector<Bytes>{{0x84, 64, 0x40}, {0x84, 64, 0x40}}));
    const auto timed = timedMessagesOf("blahq.hp");
    ASSERT_FALSE(timed.empty());
    EXPECT_EQ(timed.back(), (std::pair<int64_t, Bytes>{900, {0x84, 64, 0x40}}));
}

TEST_F(RecordingTest, AStopWithNothingSoundingAddsNothing) {
    beginRun();
    play(0, {0x90, 64, 100});
    core->relayPass();
    play(10, {0x80, 64, 0});
    core->relayPass();
    const std::vector<Recorded> before = recordedOf(core->engine().recording());
    clock.set(kT0 + 900);
    core->OnStopRelay();
    EXPECT_EQ(recordedOf(core->engine().recording()), before);
}

TEST_F(RecordingTest, EachRunWithInputIsKeptAsATakeAndARunWithoutInputKeepsThemAll) {
    beginRun();
    play(0, {0x90, 60, 100});
    core->relayPass();
    core->OnStopRelay();
    ASSERT_EQ(takesHere().size(), 1u);
    const std::string first = fileText("blahq.hp");
    EXPECT_EQ(fileText(("takes/" + takesHere()[0]).c_str()), first);
    EXPECT_TRUE(std::regex_match(takesHere()[0], std::regex(R"(\d{8}-\d{6}\.hp)"))) << takesHere()[0];

    beginRun();  // a restart right after the start: nothing arrives
    core->OnStopRelay();
    EXPECT_EQ(takesHere().size(), 1u);
    EXPECT_EQ(fileText("blahq.hp"), first);

    beginRun();
    play(5000, {0x90, 62, 100});
    core->relayPass();
    core->OnStopRelay();
    std::vector<std::string> texts;
    for (const std::string& take : takesHere()) texts.push_back(fileText(("takes/" + take).c_str()));
    std::sort(texts.begin(), texts.end());
    std::vector<std::string> expected = {first, fileText("blahq.hp")};  // both, even in one second
    std::sort(expected.begin(), expected.end());
    EXPECT_NE(fileText("blahq.hp"), first);
    EXPECT_EQ(texts, expected);
}

TEST_F(RecordingTest, EveryTakeAndLatestHaveAMidiFileBesideThemWithTheSameMessagesAtTheSameMilliseconds) {
    beginRun();
    play(0, {0x90, 60, 100});
    core->relayPass();
    play(1, {0xF0, 0x7E, 0x01, 0xF7});  // recorded, not sent
    core->relayPass();
    passUpTo(700);  // the glide's steps
    play(700, {0x80, 60, 0});
    core->relayPass();
    play(1234, {0x90, 64, 90});  // sounding at the stop: released there
    passUpTo(1800);
    core->OnStopRelay();
    ASSERT_EQ(takesHere().size(), 1u);
    const std::string take = "takes/" + takesHere()[0];
    const std::string midi = take.substr(0, take.size() - 3) + ".mid";
    const auto hex = timedMessagesOf(take.c_str());
    ASSERT_GT(hex.size(), kStartMessages + 4);
    EXPECT_EQ(timedMessagesOfMidiFile(midi), hex);
    EXPECT_EQ(fileText("blahq.mid"), fileText(midi.c_str()));
    EXPECT_TRUE(core->recorder().midiFault().empty()) << core->recorder().midiFault();
    EXPECT_TRUE(host.messageBoxes.empty());
}

TEST_F(RecordingTest, AMidiFileThatCannotBeWrittenIsSaidAndTheTakeStands) {
    fs::create_directory("blahq.mid");  // in the way: never replaced
    beginRun();
    play(0, {0x90, 60, 100});
    core->relayPass();
    core->OnStopRelay();
    ASSERT_EQ(takesHere().size(), 1u);
    const std::string take = "takes/" + takesHere()[0];
    EXPECT_EQ(fileText("blahq.hp"), fileText(take.c_str()));
    EXPECT_EQ(fileText((take.substr(0, take.size() - 3) + ".mid").c_str()).substr(0, 4), "MThd");
    ASSERT_EQ(host.messageBoxes.size(), 1u);
    EXPECT_EQ(host.messageBoxes[0].rfind("blahq.mid: cannot write: ", 0), 0u) << host.messageBoxes[0];
    EXPECT_NE(host.messageBoxes[0].find("; the recording is kept in blahq.hp"), std::string::npos);
    EXPECT_NE(logText().find("blahq.mid: cannot write: "), std::string::npos);
    EXPECT_TRUE(fs::is_directory("blahq.mid"));
}

TEST_F(RecordingTest, WhileRelayingTheJournalOnDiskHoldsTheRecordingSoFar) {
    beginRun();
    play(0, {0x90, 60, 100});
    core->relayPass();
    core->recorder().idle();  // as the loop does before it waits
    std::vector<std::string> files = takesHere();
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(files[0].ends_with(".journal")) << files[0];
    const std::string journal = fileText(("takes/" + files[0]).c_str());
    EXPECT_NE(journal.find("90 5:0 64"), std::string::npos) << journal;
    core->OnStopRelay();
    files = takesHere();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(fileText(("takes/" + files[0]).c_str()).starts_with(journal));
}

TEST_F(RecordingTest, AJournalLeftByARunThatNeverEndedBecomesARecoveredTakeAtTheNextStart) {
    fs::create_directory("takes");
    test::writeFile("takes/20261224-193005.journal", "C0 00 \n90 5:0 64 ");
    test::writeFile("takes/20261224-200000.journal", "");
    core->initDialog();
    EXPECT_EQ(takesHere(), std::vector<std::string>{"20261224-193005-recovered.hp"});
    EXPECT_EQ(fileText("takes/20261224-193005-recovered.hp"), "C0 00 \n90 5:0 64 ");
    EXPECT_EQ(timedMessagesOfMidiFile("takes/20261224-193005-recovered.mid"),
              timedMessagesOf("takes/20261224-193005-recovered.hp"));
    EXPECT_NE(logText().find("Recovered the recording of a run that did not end as "
                             "takes/20261224-193005-recovered.hp"),
              std::string::npos);
    // Told where the player looks (the notice, standard error), by its name, until the first stop.
    EXPECT_NE(core->noticeText().find("is kept as takes/20261224-193005-recovered.hp."), std::string::npos)
        << core->noticeText();
    core->OnStopRelay();
    EXPECT_EQ(core->noticeText().find("recovered"), std::string::npos) << core->noticeText();
}

TEST_F(RecordingTest, WithoutAFolderForTheTakesTheRecordingIsStillWrittenWholeAtTheStop) {
    test::writeFile("takes", "a file where the folder would go");
    beginRun();
    play(0, {0x90, 60, 100});
    core->relayPass();
    play(30, {0x80, 60, 0});
    core->relayPass();
    EXPECT_EQ(synth->received().back(), (Bytes{0x80, 60, 0}));  // relaying goes on
    core->OnStopRelay();
    EXPECT_NE(logText().find("ERROR: cannot make the folder takes for the takes"), std::string::npos);
    const auto timed = timedMessagesOf("blahq.hp");
    ASSERT_FALSE(timed.empty());
    EXPECT_EQ(timed.back(), (std::pair<int64_t, Bytes>{30, {0x80, 60, 0}}));
}

TEST_F(RecordingTest, ADiskThatFillsUpWhileRelayingLosesNothingAlreadyWritten) {
    beginRun();
    play(0, {0x90, 60, 100});
    core->relayPass();
    core->OnStopRelay();
    const std::string earlier = fileText("blahq.hp");
    const std::vector<std::string> earlierTakes = takesHere();
    ASSERT_EQ(earlierTakes.size(), 1u);

    std::size_t played = 0;
    {
        const test::FileSizeLimit full(fs::file_size("blah.dbg") + 100000);
        ASSERT_TRUE(full.holds());
        beginRun();
        for (uint32_t t = 1000; played < 4000; t += 50, played += 2) {
            const auto key = static_cast<uint8_t>(40 + t % 40);
            play(t, {0x90, key, 100});
            core->relayPass();
            play(t + 20, {0x80, key, 0});
            core->relayPass();
            core->recorder().idle();  // as the loop does before it waits
        }
        core->OnStopRelay();
    }
    EXPECT_GT(synth->receivedCount(), played) << "relaying stopped: the notes and their bends";
    const std::string log = logText();
    EXPECT_NE(log.find("ERROR: cannot write the recording journal"), std::string::npos);
    EXPECT_NE(log.find("ERROR: cannot write the recording blahq.hp"), std::string::npos);
    EXPECT_EQ(fileText("blahq.hp"), earlier);
    EXPECT_EQ(fileText(("takes/" + earlierTakes[0]).c_str()), earlier);
    // What the journal holds stays for the next start to recover.
    const std::vector<std::string> now = takesHere();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_TRUE(now[1].ends_with(".journal")) << now[1];
    // The stop says what is kept and what is lost.
    EXPECT_EQ(host.messageBoxes, std::vector<std::string>{"The journal takes/" + now[1] +
                                                          " could not take the whole recording (File too large), and "
                                                          "blahq.hp could not be written: File too large. What the "
                                                          "journal holds becomes a take at the next start; the rest of "
                                                          "the recording is lost."});
}

TEST_F(RecordingTest, ALongRunForgetsOldHistoryButRecordsExactlyWhatAWholeHistoryGives) {
    const auto run = [this](bool forgetting, std::size_t* longest) {
        core->recorder().setForgetting(forgetting);
        // Silent retuning over the longest transition: a pitch class quiet for longer than
        // that earns its whole credit only from a history that reaches back so far.
        core->settings().silentRetuning = 1;
        core->settings().transitionMs = RunRecorder::kHistoryMs;
        beginRun();
        *longest = 0;
        // A C held under a tune for 300 s, with an E (the test tuning's one bent pitch class)
        // every 85 s.
        static const uint8_t kScale[] = {60, 62, 65, 67, 69, 71};
        play(0, {0x90, 48, 100});
        core->relayPass();
        for (uint32_t t = 100, n = 0; t < 300000; t += 250, ++n) {
            const uint8_t key = n % 340 == 20 ? 64 : kScale[n * 5 % 6];
            passUpTo(t - 1);
            play(t, {0x90, key, 90});
            core->relayPass();
            passUpTo(t + 120);
            play(t + 120, {0x80, key, 0});
            core->relayPass();
            std::size_t events = 0;
            for (const MevBase* e = core->engine().recording().first(); e != &core->engine().recording(); e = e->next)
                ++events;
            *longest = std::max(*longest, events);
        }
        passUpTo(300500);
        core->OnStopRelay();
        return fileText("blahq.hp");
    };
    std::size_t kept = 0, whole = 0;
    const std::string forgetful = run(true, &kept);
    const std::string complete = run(false, &whole);
    EXPECT_EQ(forgetful, complete);
    EXPECT_GT(whole, 3 * kept) << "the history was not forgotten";
}

}  // namespace
}  // namespace tembrix
