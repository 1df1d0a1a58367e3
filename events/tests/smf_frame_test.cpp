// A recording made from a MIDI file, written back in that file's own timing; and a recording's
// hex text turned into a MIDI file a piece at a time.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "events/hex_event_file.h"
#include "events/smf_frame.h"
#include "events/smf_of_hex.h"
#include "events/smf_read.h"
#include "events/smf_write.h"
#include "events/tests/hex_test_support.h"
#include "events/tests/smf_test_support.h"

namespace tembrix::testing {
namespace {

const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

Bytes track(Bytes body, const Bytes& tail = kEnd) {
    body.insert(body.end(), tail.begin(), tail.end());
    return body;
}

// Division 480. Until tick 960 (1000 ms) 500000 us per quarter, then 250000: a tick is 0.52 ms.
const Bytes kConductor = track({
    0x00, 0xFF, 0x03, 0x05, 'T',  'e',  'm',  'p',  'o',  // track name
    0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08,       // 3/4
    0x00, 0xFF, 0x59, 0x02, 0x01, 0x00,                   // G major
    0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,             // 500000 us per quarter
    0x87, 0x40, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,       // tick 960: 250000
    0x83, 0x60, 0xFF, 0x06, 0x01, 'B',                    // tick 1440 (1250 ms): marker "B"
    0x00, 0xFF, 0x20, 0x01, 0x00,                         // a channel prefix, which is left out
});
const Bytes kPiano = track(
    {
        0x00, 0xFF, 0x03, 0x05, 'P',  'i', 'a', 'n', 'o',  // track name
        0x00, 0x90, 0x3C, 0x40,                            // tick 0
        0x83, 0x60, 0x80, 0x3C, 0x40,                      // tick 480: 500 ms
        0x87, 0x41, 0x90, 0x40, 0x40,                      // tick 1441: 1250.52 ms, arrives at 1251
    },
    {0x83, 0x5F, 0xFF, 0x2F, 0x00});  // ends at tick 1920

SmfFrame frameOf(const Bytes& file) {
    SmfMemorySource source(file.data(), file.size());
    SmfReader reader(source);
    SmfError error;
    SmfFrame frame;
    EXPECT_EQ(reader.open(error), 0) << describeSmfError(error);
    EXPECT_EQ(frame.begin(reader.header(), error), 0);
    SmfEvent event;
    while (reader.next(event, error) == 1) frame.take(event);
    return frame;
}

// Every event of a file as "track tick: what", in the reader's order.
std::string eventsOf(const Bytes& file) {
    SmfMemorySource source(file.data(), file.size());
    SmfReader reader(source);
    SmfError error;
    if (reader.open(error) != 0) return "error: " + describeSmfError(error);
    std::string text = "format " + std::to_string(reader.header().format) + ", division " +
                       std::to_string(reader.header().division) + "\n";
    SmfEvent event;
    int got;
    while ((got = reader.next(event, error)) == 1) {
        text += std::to_string(event.track) + " " + std::to_string(event.tick) + ":";
        if (event.kind == SmfEvent::Kind::kEndOfTrack) text += " end";
        if (event.kind == SmfEvent::Kind::kMetaEvent) text += " meta " + std::to_string(event.metaType);
        for (unsigned char b : event.bytes) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", b);
            text += hex;
        }
        text += "\n";
    }
    return got < 0 ? text + "error: " + describeSmfError(error) : text;
}

Bytes framedFile(const SmfFrame& frame, const MevAnch& recording, int64_t startMs) {
    std::FILE* out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    SmfFramedStream stream(out, frame, startMs);
    for (const MevBase* e = recording.first(); e != &recording; e = e->next) stream.add(*e);
    EXPECT_EQ(stream.finish(), 0);
    Bytes bytes;
    EXPECT_EQ(std::fseek(out, 0, SEEK_SET), 0);
    for (int c; (c = std::fgetc(out)) != EOF;) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(out);
    return bytes;
}

struct TickCase {
    int64_t ms;
    uint64_t tick;
};

TEST(SmfTimeMap, GivesTheTickNearestAMillisecondAcrossATempoChange) {
    const SmfFrame frame = frameOf(smf(1, 480, {kConductor, kPiano}));
    const TickCase cases[] = {
        {0, 0}, {1, 1}, {500, 480}, {999, 959}, {1000, 960}, {1001, 962}, {1250, 1440}, {1252, 1444},
    };
    for (const TickCase& c : cases) {
        EXPECT_EQ(frame.timeMap().tickNearest(c.ms), c.tick) << c.ms << " ms";
        EXPECT_EQ(frame.tickAt(c.ms), c.tick) << c.ms << " ms";
    }
    // A millisecond at which a message of the file stands gives that message's own tick.
    EXPECT_EQ(frame.timeMap().tickNearest(1251), 1442u);
    EXPECT_EQ(frame.tickAt(1251), 1441u);
    EXPECT_EQ(frame.timeMap().msAt(1441), 1251);

    SmfTimeMap smpte;  // 25 frames of 40 ticks: one tick a millisecond, tempo or not
    SmfError error;
    ASSERT_EQ(smpte.setDivision(0xE728, error), 0);
    smpte.addTempo(0, 1000000);
    EXPECT_EQ(smpte.tickNearest(1234), 1234u);
    EXPECT_EQ(smpte.msAt(1234), 1234);
}

TEST(SmfFramedStream, KeepsTheFilesTracksMetaEventsAndPutsTheMessagesAtItsTicks) {
    const SmfFrame frame = frameOf(smf(1, 480, {kConductor, kPiano}));
    EXPECT_EQ(frame.messageTrack(), 1u);
    // The relay's recording, its time 0 at the file's 0: the notes moved to other channels, a
    // bend between two ticks, and the release at the stop, after the file's end.
    MevAnch recording;
    appendTimed(recording, {
                               {0, {0x90, 0x3C, 0x40}},
                               {0, {0xE0, 0x00, 0x40}},
                               {500, {0x80, 0x3C, 0x40}},
                               {751, {0x94, 0x40, 0x40}},   // 1251 ms: the file's tick 1441
                               {1, {0xE4, 0x10, 0x40}},     // 1252 ms: the tick nearest
                               {1000, {0x84, 0x40, 0x40}},  // 2252 ms
                           });
    const Bytes out = framedFile(frame, recording, 0);
    EXPECT_EQ(eventsOf(out),
              "format 1, division 480\n"
              "1 0: meta 3 54 65 6D 70 6F\n"
              "1 0: meta 88 03 02 18 08\n"
              "1 0: meta 89 01 00\n"
              "1 0: meta 81 07 A1 20\n"
              "2 0: meta 3 50 69 61 6E 6F\n"
              "2 0: 90 3C 40\n"
              "2 0: E0 00 40\n"
              "2 480: 80 3C 40\n"
              "1 960: meta 81 03 D0 90\n"
              "1 1440: meta 6 42\n"
              "1 1440: end\n"
              "2 1441: 94 40 40\n"
              "2 1444: E4 10 40\n"
              "2 3364: 84 40 40\n"
              "2 3364: end\n");
    // Read as milliseconds, every message stands where the recording has it.
    MevAnch back;
    SmfError error;
    ASSERT_EQ(readSmf(out.data(), out.size(), back, error), 0) << describeSmfError(error);
    EXPECT_EQ(timeline(back), timeline(recording));
}

TEST(SmfFramedStream, PutsTheRecordingsStartAtTheMillisecondGivenAndKeepsAFormat0File) {
    const Bytes input = smf(0, 96,  // a tick is 5.2 ms
                            {track({
                                0x00, 0xFF, 0x03, 0x01, 'X',  //
                                0x60, 0x90, 0x3C, 0x40,       // tick 96: 500 ms
                                0x60, 0xFF, 0x06, 0x01, 'M',  // tick 192: a marker
                            })});
    MevAnch recording;
    appendTimed(recording, {{0, {0xC0, 0x05}}, {0, {0x90, 0x3C, 0x40}}, {4, {0xE0, 0x00, 0x40}}});
    EXPECT_EQ(eventsOf(framedFile(frameOf(input), recording, 500)),
              "format 0, division 96\n"
              "1 0: meta 3 58\n"
              "1 96: C0 05\n"
              "1 96: 90 3C 40\n"
              "1 97: E0 00 40\n"  // 504 ms lies nearer tick 97 (505.2 ms) than 96
              "1 192: meta 6 4D\n"
              "1 192: end\n");
}

TEST(SmfOfHex, WritesARecordingsMessagesAtTheirMilliseconds) {
    TempFolder folder;
    writeFile(folder.file("take.hp"), "C0 00 \n90 5:0 64 F1 2C 01 E0 00 40 F1 10 00 F0 7E 01 F7 80 5:0 40 F1 64 00 ");
    MevAnch fromHex;
    ASSERT_EQ(HexEventFile(folder.file("take.hp").c_str(), &fromHex).read(nullptr), 0);
    std::string error;
    ASSERT_EQ(writeSmfOfHexFile(folder.file("take.hp"), folder.file("take.mid"), error), 0) << error;
    MevAnch fromMidi;
    SmfError smfError;
    ASSERT_EQ(readSmfFile(folder.file("take.mid").c_str(), fromMidi, smfError), 0) << describeSmfError(smfError);
    EXPECT_EQ(timeline(fromMidi), timeline(fromHex));
    EXPECT_EQ(smfPathBeside(folder.file("take.hp")), folder.file("take.mid"));
    EXPECT_EQ(smfPathBeside("a.b/take"), "a.b/take.mid");
    EXPECT_EQ(smfPathBeside(".hidden"), ".hidden.mid");
}

TEST(SmfOfHex, SaysWhichFileFailedAndLeavesNothingBehind) {
    TempFolder folder;
    std::string error;
    EXPECT_EQ(writeSmfOfHexFile(folder.file("none.hp"), folder.file("none.mid"), error), -1);
    EXPECT_EQ(error.rfind(folder.file("none.hp") + ": cannot read: ", 0), 0u) << error;
    writeFile(folder.file("a.hp"), "90 5:0 64 ");
    EXPECT_EQ(writeSmfOfHexFile(folder.file("a.hp"), folder.file("no/such/a.mid"), error), -1);
    EXPECT_EQ(error.rfind(folder.file("no/such/a.mid") + ": cannot write: ", 0), 0u) << error;
    EXPECT_EQ(writeSmfOfHexFile(folder.path(), folder.file("b.mid"), error), -1);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(folder.file("b.mid")));
}

}  // namespace
}  // namespace tembrix::testing
