// tembrix-replay of a MIDI file: read a piece at a time, and its --mid written in the input's own
// timing (division, tempo map, tracks and meta events), every message at the input's ticks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "events/smf_read.h"
#include "testing/tool_run.h"
#include "tools/replay/tests/replay_test_support.h"

namespace tembrix::testing {
namespace {

using Bytes = std::vector<unsigned char>;

void putBig(Bytes& out, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

Bytes smf(int division, const std::vector<Bytes>& tracks) {
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    putBig(out, static_cast<uint32_t>(tracks.size()), 2);
    putBig(out, static_cast<uint32_t>(division), 2);
    for (const Bytes& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        putBig(out, static_cast<uint32_t>(t.size()), 4);
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

// Division 960: a tick is 0.52 ms up to tick 1920 (1000 ms), then 0.26 ms.
const Bytes kConductor = {
    0x00, 0xFF, 0x03, 0x09, 'C',  'o',  'n',  'd',  'u', 'c', 't', 'o', 'r',  // track name
    0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08,                           // 3/4
    0x00, 0xFF, 0x59, 0x02, 0xFF, 0x00,                                       // F major
    0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,                                 // 500000 us per quarter
    0x8F, 0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,                           // tick 1920: 250000
    0x87, 0x40, 0xFF, 0x06, 0x01, 'B',                                        // tick 2880: marker "B"
    0x00, 0xFF, 0x2F, 0x00,
};
const Bytes kPiano = {
    0x00, 0xFF, 0x03, 0x05, 'P',  'i', 'a', 'n', 'o',  // track name
    0x00, 0xE0, 0x00, 0x40,                            // a pitch bend, which the input drops
    0x87, 0x41, 0x90, 0x3C, 0x50,                      // tick 961 (500.52 ms, arrives at 501): C4
    0x00, 0x90, 0x40, 0x50,                            //           E4
    0x8F, 0x00, 0x80, 0x3C, 0x40,                      // tick 2881 (1250.26 ms): off
    0x00, 0x80, 0x40, 0x40,                            //
    0x77, 0x90, 0x43, 0x50,                            // tick 3000 (1281.25 ms): G4
    0x86, 0x48, 0x80, 0x43, 0x40,                      // tick 3840 (1500 ms): off
    0x87, 0x40, 0xFF, 0x2F, 0x00,                      // ends at tick 4800 (1750 ms)
};

struct FileEvents {
    SmfHeader header;
    std::map<int, std::vector<std::string>> metas;  // by track: "tick type data..."
    std::vector<std::pair<uint64_t, Bytes>> notes;  // note-ons and -offs, channel cleared
    std::map<int, uint64_t> ends;                   // by track
};

FileEvents eventsOf(const std::string& file) {
    const std::string text = readFile(file);
    SmfMemorySource source(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    SmfReader reader(source);
    SmfError error;
    FileEvents events;
    EXPECT_EQ(reader.open(error), 0) << file << ": " << describeSmfError(error);
    events.header = reader.header();
    SmfEvent e;
    while (reader.next(e, error) == 1) {
        if (e.kind == SmfEvent::Kind::kEndOfTrack) events.ends[e.track] = e.tick;
        if (e.kind == SmfEvent::Kind::kMetaEvent) {
            std::string line = std::to_string(e.tick) + " " + std::to_string(e.metaType);
            for (unsigned char b : e.bytes) line += " " + std::to_string(b);
            events.metas[e.track].push_back(line);
        }
        const int kind = e.bytes.empty() ? 0 : e.bytes[0] & 0xF0;
        if (e.kind == SmfEvent::Kind::kMessage && (kind == 0x80 || kind == 0x90)) {
            Bytes note = e.bytes;
            note[0] = static_cast<unsigned char>(kind);
            events.notes.emplace_back(e.tick, note);
        }
    }
    return events;
}

// The messages of a list as (ms, bytes), at the sum of the deltas up to each.
std::vector<std::pair<int64_t, Bytes>> timed(const MevAnch& list) {
    std::vector<std::pair<int64_t, Bytes>> out;
    int64_t t = 0;
    for (const MevBase* e = list.first(); e != &list; e = e->next) {
        t += e->delta;
        if (!e->isA(kMidiMessage)) continue;
        Bytes bytes;
        for (int i = 0; i < e->byteCount(); ++i) bytes.push_back(static_cast<unsigned char>(e->byteAt(i)));
        out.emplace_back(t, bytes);
    }
    return out;
}

class ReplayMidiFile : public InTempFolder {};

TEST_F(ReplayMidiFile, KeepsTheInputsTimingTracksAndMetaEventsAndPutsTheNotesAtItsTicks) {
    const Bytes input = smf(960, {kConductor, kPiano});
    writeFile("song.mid", std::string(input.begin(), input.end()));
    const test::ToolRun run = test::runTool(
        TEMBRIX_REPLAY_TOOL, "--tunings '" + tuningPath("just5.tux") + "' song.mid -o out.hp --mid out.mid");
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const FileEvents in = eventsOf("song.mid");
    const FileEvents out = eventsOf("out.mid");
    EXPECT_EQ(out.header.format, 1);
    EXPECT_EQ(out.header.division, 960u);
    EXPECT_EQ(out.header.tracks, 2);
    EXPECT_EQ(out.metas, in.metas);  // names, signatures, tempo map, marker: at their ticks
    EXPECT_EQ(out.notes, in.notes);  // moved to other channels, but at the input's own ticks
    EXPECT_EQ(out.ends.at(1), in.ends.at(1));
    EXPECT_GE(out.ends.at(2), in.ends.at(2));

    // Read as milliseconds, the file holds the recording's messages at the recording's times,
    // which count from the first message the input kept (the note at 501 ms).
    MevAnch recording, midi;
    ASSERT_EQ(HexEventFile("out.hp", &recording).read(nullptr), 0);
    SmfError error;
    ASSERT_EQ(readSmfFile("out.mid", midi, error), 0) << describeSmfError(error);
    auto expected = timed(recording);
    for (auto& [ms, bytes] : expected) ms += 501;
    EXPECT_EQ(timed(midi), expected);
    EXPECT_GT(expected.size(), 12u * 8);  // the start's broadcast, the notes, the retune steps
}

TEST_F(ReplayMidiFile, ReadInPiecesGivesTheArrivalsOfTheWholeFile) {
    const Bytes input = smf(960, {kConductor, kPiano});
    writeFile("song.mid", std::string(input.begin(), input.end()));
    MevAnch whole;
    Performance expected, streamed;
    std::string error;
    ASSERT_EQ(readRecording("song.mid", whole, error), 0) << error;
    ASSERT_EQ(performanceOf(whole, expected, error), 0) << error;
    std::optional<SmfFrame> frame;
    ASSERT_EQ(readPerformance("song.mid", streamed, error, &frame), 0) << error;
    EXPECT_EQ(streamed.endMs, 1750u);
    EXPECT_EQ(streamed.endMs, expected.endMs);
    ASSERT_EQ(streamed.messages.size(), expected.messages.size());
    for (std::size_t i = 0; i < expected.messages.size(); ++i) {
        EXPECT_EQ(streamed.messages[i].atMs, expected.messages[i].atMs) << i;
        EXPECT_EQ(streamed.messages[i].bytes, expected.messages[i].bytes) << i;
    }
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame.value_or(SmfFrame{}).tracks().size(), 2u);
    EXPECT_EQ(recordingStartMs(streamed, true, false), 501u);  // the bend is dropped
    EXPECT_EQ(recordingStartMs(streamed, false, false), 0u);   // the bend reaches the relay
    EXPECT_EQ(recordingStartMs(streamed, true, true), 0u);     // the pitch wheel keeps it

    // Hex text leaves the frame empty; a damaged file is named with its track and offset.
    writeFile("song.hp", "90 3C 40");
    ASSERT_EQ(readPerformance("song.hp", streamed, error, &frame), 0) << error;
    EXPECT_FALSE(frame.has_value());
    const std::string cut(input.begin(), input.end() - 3);
    writeFile("cut.mid", cut);
    EXPECT_EQ(readPerformance("cut.mid", streamed, error, &frame), -1);
    EXPECT_NE(error.find("cut.mid: track 2, byte offset"), std::string::npos) << error;
    EXPECT_TRUE(streamed.messages.empty());
}

}  // namespace
}  // namespace tembrix::testing
