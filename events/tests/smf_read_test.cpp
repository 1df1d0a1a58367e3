/*
 * Builds Standard MIDI Files byte by byte and checks what the reader makes of them. For good
 * input, small helpers wrap event bytes in a track and a header, the file is read into an event
 * list, and the list is printed as text with one line per message and a last line for the end, so
 * one string comparison covers times, bytes and order. Bad input comes from a table that pins the
 * track, byte offset and wording of each error. Randomly damaged files and a long file read from
 * disk cover what short hand-written cases cannot.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "events/hex_event_file.h"
#include "events/smf_read.h"
#include "events/tests/hex_test_support.h"
#include "events/tests/smf_test_support.h"

namespace tembrix::testing {
namespace {

// Puts a failed read into the same string as a good one, so a test that expects a timeline shows
// the reader's error text in its mismatch instead of an empty list.
std::string timelineOf(const Bytes& file) {
    MevAnch list;
    SmfError error;
    if (readSmf(file.data(), file.size(), list, error) != 0) return "error: " + describeSmfError(error);
    return timeline(list);
}

const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

// Appends the end-of-track event, by default at delta 0, so the track ends at the tick of its last
// event. A test passes another tail when the end must come later.
Bytes track(Bytes body, const Bytes& tail = kEnd) {
    body.insert(body.end(), tail.begin(), tail.end());
    return body;
}

// Takes the body as it stands and adds no end-of-track event, so the error cases control each byte
// of the track.
Bytes withTrack(const Bytes& body) { return smf(0, 96, {body}); }

// A system exclusive as an F0 packet and F7 continuations of these lengths (the last ending in
// F7), each at delta 0: the message holds 1 + the sum of the lengths bytes.
Bytes sysexPackets(const std::vector<uint32_t>& lengths) {
    Bytes body;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        body.push_back(0x00);
        body.push_back(i == 0 ? 0xF0 : 0xF7);
        const uint32_t n = lengths[i];
        // The length is written as a variable-length quantity: seven bits a byte, highest group
        // first, bit 7 set on all but the last byte. Leading zero groups are left out, so 40000
        // becomes 82 B8 40, which is 2 * 16384 + 56 * 128 + 64.
        for (int shift = 21; shift > 0; shift -= 7)
            if (n >> shift) body.push_back(static_cast<unsigned char>(0x80 | ((n >> shift) & 0x7F)));
        body.push_back(static_cast<unsigned char>(n & 0x7F));
        // Writes n - 1 filler bytes and then the closing byte, so the packet matches its declared
        // length only when n is at least 1. The filler stays below 0x80 because a status byte may
        // not stand inside the message.
        for (uint32_t b = 0; b + 1 < n; ++b) body.push_back(0x01);
        body.push_back(i + 1 == lengths.size() ? 0xF7 : 0x01);
    }
    return body;
}

TEST(SmfRead, ReadsAFormat0TrackWithRunningStatusAtTheDefaultTempo) {
    // 480 ticks per quarter at 500000 us per quarter: 480 ticks are 500 ms.
    const Bytes file = smf(0, 480,
                           {track({
                               0x00, 0x90, 0x3C, 0x40,  // note-on C4
                               0x83, 0x60, 0x40, 0x50,  // 480 ticks later, running status: note-on E4
                               0x81, 0x70, 0x3C, 0x00,  // 240 ticks later: velocity 0, becomes a note-off
                               0x00, 0xC1, 0x05,        // program change, one data byte
                               0x00, 0x3C,              // running status again: program 0x3C
                           })});
    EXPECT_EQ(timelineOf(file),
              "@0: 90 3C 40\n@500: 90 40 50\n@750: 80 3C 40\n@750: C1 05\n@750: C1 3C\n"
              "end@750\n");
}

// The tempo events stand in the first track only, yet they must time the other two, so tracks have
// to be merged by tick. A tick is 10 ms up to tick 100 and 2.5 ms after it: tick 200 is 1000 + 100
// * 2.5 = 1250 ms.
TEST(SmfRead, HonoursTempoChangesFromAnyTrackOfAFormat1File) {
    // Division 100. Track 1: 1 s per quarter, then from tick 100 a quarter of that.
    const Bytes tempos = track({
        0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // 1000000 us per quarter
        0x64, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,  // tick 100: 250000 us per quarter
    });
    const Bytes notes = track({
        0x32, 0x90, 0x3C, 0x40,        // tick 50: 500 ms
        0x81, 0x16, 0x80, 0x3C, 0x40,  // tick 200: 1000 + 250 ms
    });
    const Bytes other = track({
        0x64, 0x91, 0x40, 0x40,            // tick 100, after any other track's events at that tick
        0x00, 0xFF, 0x01, 0x02, 'h', 'i',  // a text event is skipped
    });
    EXPECT_EQ(timelineOf(smf(1, 100, {tempos, notes, other})),
              "@500: 90 3C 40\n@1000: 91 40 40\n@1250: 80 3C 40\nend@1250\n");
}

TEST(SmfRead, KeepsTheTimeUpToTheLatestEndOfTrack) {
    // This track ends at tick 480, which is 500 ms; the other track, which holds no message at
    // all, decides the end at 1000 ms.
    const Bytes notes = track({0x00, 0x90, 0x3C, 0x40}, {0x83, 0x60, 0xFF, 0x2F, 0x00});
    const Bytes longer = track({}, {0x87, 0x40, 0xFF, 0x2F, 0x00});  // ends at tick 960
    EXPECT_EQ(timelineOf(smf(1, 480, {notes, longer})), "@0: 90 3C 40\nend@1000\n");
}

TEST(SmfRead, TakesASystemExclusiveOfExactly67000Bytes) {
    // 1 + 40000 + 26999 is exactly 67000, the largest size accepted; the error table holds the
    // cases one byte above it.
    const std::string text = timelineOf(withTrack(sysexPackets({40000, 26999})));
    EXPECT_EQ(text.find("error"), std::string::npos) << text.substr(0, 200);
}

TEST(SmfRead, ReadsSystemExclusiveInItsF0AndF7Forms) {
    // Division 500 at the default tempo makes a tick one millisecond. The continued message is
    // expected at 10, where its first packet stands, though its last bytes come at 15. The one
    // left open is kept without an F7 added.
    const Bytes file = smf(0, 500,
                           {track({
                               0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7,  // whole
                               0x0A, 0xF0, 0x02, 0x43, 0x12,        // begun at 10 ms...
                               0x05, 0xF7, 0x02, 0x34, 0xF7,        // ...and finished by a continuation packet
                               0x01, 0xF7, 0x02, 0xF8, 0xFA,        // escape: clock and start, as they stand
                               0x01, 0xF0, 0x01, 0x11,              // left open, then ended by a channel message
                               0x00, 0xB0, 0x07, 0x64,
                           })});
    EXPECT_EQ(timelineOf(file),
              "@0: F0 7E 01 F7\n@10: F0 43 12 34 F7\n@16: F8\n@16: FA\n@17: F0 11\n@17: B0 07 64\n"
              "end@17\n");
}

TEST(SmfRead, CountsSmpteTimeAndSkipsChunksOfOtherTypes) {
    // 25 frames of 40 ticks: one tick per millisecond.
    Bytes file = smfHeader(0, 1, 0xE728);
    const Bytes alien = chunk("XFIH", {1, 2, 3});
    file.insert(file.end(), alien.begin(), alien.end());
    const Bytes trk = chunk("MTrk", track({0x81, 0x00, 0x90, 0x3C, 0x40}));
    file.insert(file.end(), trk.begin(), trk.end());
    EXPECT_EQ(timelineOf(file), "@128: 90 3C 40\nend@128\n");
}

TEST(SmfRead, AgreesWithTheHexReaderOnTheSameMessages) {
    TempFolder folder;
    writeFile(folder.file("a.hp"), "90 5:0 40 F1 64 00 80 5:0 40 F1 10 00 C0 05");
    MevAnch fromHex;
    HexEventFile(folder.file("a.hp").c_str(), &fromHex).read(nullptr);
    // Division 500 gives one tick a millisecond, so the deltas 0x64 and 0x10 match the waits F1 64
    // 00 and F1 10 00 of the hex text. Key 5:0 there is 0x3C here, 5 * 12 + 0.
    const Bytes file = smf(0, 500, {track({0x00, 0x90, 0x3C, 0x40, 0x64, 0x80, 0x3C, 0x40, 0x10, 0xC0, 0x05})});
    EXPECT_EQ(timelineOf(file), timeline(fromHex));
}

struct BadFile {
    const char* what;
    Bytes file;
    // Tracks count from 1; 0 means the error lies in the header, before any track.
    int track;
    // Counted from the start of the file, not of the track: the fifth byte of a one-track body is
    // 22 + 4 = 26.
    long offset;
    // Needs to be only a part of the error's text.
    const char* message;
};

class SmfReadErrors : public ::testing::TestWithParam<BadFile> {};

TEST_P(SmfReadErrors, NameTheTrackAndTheByteOffsetAndLeaveTheListEmpty) {
    const BadFile& c = GetParam();
    MevAnch list;
    SmfError error;
    ASSERT_EQ(readSmf(c.file.data(), c.file.size(), list, error), -1);
    EXPECT_EQ(error.track, c.track);
    EXPECT_EQ(error.offset, c.offset);
    EXPECT_NE(error.what.find(c.message), std::string::npos) << error.what;
    // The list is a ring closed by its anchor, so an empty one has the anchor itself as its first
    // element. Several cases fail after a complete message, which must not be left in the list
    // either.
    EXPECT_EQ(list.first(), &list);
}

// Track bodies start at byte offset 22 in a one-track file.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmfReadErrors,
    ::testing::Values(
        BadFile{"not a MIDI file", {'R', 'I', 'F', 'F'}, 0, 0, "not a Standard MIDI File"},
        BadFile{"header cut short", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, 0, 10, "cut short"},
        BadFile{"header length 4", {'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1, 0, 96}, 0, 4, "length 4"},
        BadFile{"format 2", smfHeader(2, 0, 96), 0, 8, "format 2"},
        BadFile{"division 0", smfHeader(0, 0, 0), 0, 12, "division of 0"},
        BadFile{"smpte of 26 frames", smfHeader(0, 0, 0xE628), 0, 12, "SMPTE"},
        BadFile{"missing track", smfHeader(1, 2, 96), 1, 14, "declares 2 tracks, the file holds 0"},
        BadFile{"chunk past the end",
                [] {
                    // The chunk still declares 4 bytes but its last one is dropped. The error
                    // points at the length field, at 14 bytes of header + 4 of chunk type = 18.
                    Bytes f = smfHeader(0, 1, 96);
                    Bytes c = chunk("MTrk", {0, 0xFF, 0x2F, 0});
                    f.insert(f.end(), c.begin(), c.end() - 1);
                    return f;
                }(),
                1, 18, "runs past the end of the file"},
        BadFile{"five-byte delta", withTrack({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40}), 1, 22,
                "bad variable-length quantity"},
        BadFile{"delta cut short", withTrack({0x00, 0x90, 0x3C, 0x40, 0x81}), 1, 26, "cut short"},
        BadFile{"delta without event", withTrack({0x00, 0x90, 0x3C, 0x40, 0x00}), 1, 27, "without its event"},
        BadFile{"data byte first", withTrack({0x00, 0x3C, 0x40}), 1, 23, "without a running status"},
        BadFile{"meta cancels running status",
                withTrack({0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x3C, 0x40}), 1, 31,
                "without a running status"},
        BadFile{"message cut short", withTrack({0x00, 0x90, 0x3C}), 1, 23, "cut short"},
        BadFile{"status where data belongs", withTrack({0x00, 0x90, 0x3C, 0x90, 0x3C, 0x40}), 1, 25, "data byte"},
        BadFile{"real-time status in a track", withTrack({0x00, 0xF8}), 1, 23, "0xF8 cannot stand"},
        BadFile{"tempo of two bytes", withTrack({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}), 1, 23, "tempo meta event of 2"},
        BadFile{"sysex longer than the track", withTrack({0x00, 0xF0, 0x05, 0x01, 0xF7}), 1, 24,
                "runs past the end of the track"},
        // One byte more than an event holds: refused, never cut; in one packet or continued.
        BadFile{"sysex of 67001 bytes", withTrack(sysexPackets({67000})), 1, 23, "more than 67000 bytes"},
        BadFile{"sysex continued past 67000 bytes", withTrack(sysexPackets({40000, 27000})), 1, 23, "more than 67000"},
        BadFile{"time beyond int32 ms",
                withTrack({0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x51, 0x03, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90,
                           0x3C, 0x40}),
                1, 36, "beyond"}),
    test::CaseName());

TEST(SmfReadGarbage, AnyDamageToAValidFileGivesAListOrAnErrorNeverACrash) {
    const Bytes good = smf(1, 96,
                           {track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}),
                            track({0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00, 0x00, 0xF0, 0x02,
                                   0x01, 0xF7, 0x10, 0xF7, 0x01, 0xF8, 0x00, 0xE0, 0x00, 0x40})});
    // A fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    int errors = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes file = good;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) file[random() % file.size()] = static_cast<unsigned char>(random());
        // Every third round also cuts the file, to anything from 0 bytes to one byte short of its
        // full size.
        if (round % 3 == 0) file.resize(random() % file.size());
        MevAnch list;
        SmfError error;
        // Damage may leave a readable file, for example when only a key changes, so success is
        // accepted too. An error must carry a text and an offset no greater than the file's size;
        // equal to it is allowed, since a file can end where a byte was expected.
        if (readSmf(file.data(), file.size(), list, error) != 0) {
            ++errors;
            EXPECT_FALSE(error.what.empty());
            EXPECT_LE(error.offset, static_cast<long>(file.size()));
        }
    }
    // Guards against a loop that proves nothing because no damage was ever noticed.
    EXPECT_GT(errors, 0);
}

// The file is read a piece at a time, each track through a buffer of its own: events that
// straddle the pieces, and tracks read in turn, give what the whole file in memory gives.
TEST(SmfReadFile, ReadsInPiecesWhatTheWholeFileGives) {
    Bytes notes, bends;
    for (int i = 0; i < 3000; ++i) {
        const auto key = static_cast<unsigned char>(40 + i % 40);
        // A pair of notes takes 5 + 3 = 8 ticks and a bend 7, so the two tracks run side by side
        // for 21000 ticks and the reader must keep switching between them.
        notes.insert(notes.end(), {0x05, 0x90, key, 0x40, 0x03, 0x80, key, 0x40});
        bends.insert(bends.end(), {0x07, 0xE1, static_cast<unsigned char>(i % 128), 0x40});
    }
    const Bytes sysex = sysexPackets({5000, 3000});
    notes.insert(notes.end(), sysex.begin(), sysex.end());
    const Bytes file = smf(1, 96, {track(notes), track(bends)});
    TempFolder folder;
    std::FILE* out = std::fopen(folder.file("long.mid").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), out), file.size());
    // Closing flushes what stdio still buffers; without it the read below could find a shorter
    // file.
    std::fclose(out);
    MevAnch fromFile;
    SmfError error;
    ASSERT_EQ(readSmfFile(folder.file("long.mid").c_str(), fromFile, error), 0) << describeSmfError(error);
    const std::string text = timeline(fromFile);
    EXPECT_EQ(text, timelineOf(file));
    // 6000 note messages, 3000 bends, one system exclusive joined from its two packets, and the
    // end line make 9002. The count also keeps the comparison above from passing on two equal but
    // incomplete texts.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9002);
}

TEST(SmfReadFile, NamesAMissingFileAndAFolder) {
    TempFolder folder;
    MevAnch list;
    SmfError error;
    EXPECT_EQ(readSmfFile(folder.file("none.mid").c_str(), list, error), -1);
    EXPECT_NE(error.what.find("cannot open"), std::string::npos);
    // On Linux a folder can be opened for reading and fails only when it is read, so it is tested
    // apart from the missing file; both must give the same wording.
    EXPECT_EQ(readSmfFile(folder.path().c_str(), list, error), -1);
    EXPECT_NE(error.what.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace tembrix::testing
