// Event objects and lists: construction, the byte buffer, linking, folding of delta times,
// clearing, cloning, note pairing, the v1p tie and what destruction dissolves.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "event_test_support.h"
#include "events/meta_event.h"
#include "events/mev_chan.h"
#include "events/mev_sys.h"

namespace tembrix {
namespace {

using testing::appendDelta;
using testing::appendMessage;
using testing::bytesOf;
using testing::classesOf;
using testing::deltasOf;
using testing::ringIsConsistent;
using testing::TestRecord;

// The first two fields are the constructor's arguments, the others the state expected afterwards.
// In the want fields -1 stands for "none": no buffer, no count, or no byte at index 0.
struct ConstructionCase {
    int status, capacity;
    int wantCapacity, wantCount, wantExpected, wantByte0;
    bool wantsMore;
};

// A status byte is stored and counted at once, so a one-byte message is complete on construction,
// while a note-on still wants two. Without a positive capacity the status is dropped along with
// the buffer.
TEST(MevBaseConstruction, SetsBufferCountsAndLinksFromStatusAndCapacity) {
    const ConstructionCase cases[] = {
        {0x90, 3, 3, 1, 3, 0x90, true},     // note-on: one byte of three
        {-1, 3, 3, 0, 3, -1, true},         // buffer without status byte
        {0xF8, 1, 1, 1, 1, 0xF8, false},    // complete with its status byte
        {-1, -1, -1, -1, -1, -1, false},    // no buffer
        {0x90, 0, -1, -1, -1, -1, false},   // capacity 0: no buffer, status not stored
        {0x90, -5, -1, -1, -1, -1, false},  // negative capacity: no buffer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "status " << c.status << " capacity " << c.capacity);
        MevBase e(c.status, c.capacity);
        EXPECT_EQ(e.capacity, c.wantCapacity);
        EXPECT_EQ(e.byteCount(), c.wantCount);
        EXPECT_EQ(e.expected, c.wantExpected);
        EXPECT_EQ(e.byteAt(0), c.wantByte0);
        EXPECT_EQ(e.wantsMore(), c.wantsMore);
        // From here on the expectations are the same for every row: a new event is pending, has no
        // time or channel, and forms a ring of its own by pointing to itself on both sides.
        EXPECT_TRUE(e.isPending());
        EXPECT_EQ(e.prev, &e);
        EXPECT_EQ(e.next, &e);
        EXPECT_EQ(e.delta, 0);
        EXPECT_EQ(e.getChannel(), 0);
    }
}

// Without a buffer even the end mark -1 and the real-time byte 0xF8 are refused, and the count
// stays at -1 instead of moving to 0.
TEST(MevBaseFeeding, AnEventWithoutBufferRefusesEveryByte) {
    MevBase e(-1, -1);
    EXPECT_EQ(e.doFeed(0x40), -1);
    EXPECT_EQ(e.doFeed(-1), -1);
    EXPECT_EQ(e.doFeed(0xF8), -1);
    EXPECT_EQ(e.byteCount(), -1);
}

// The expected count includes the status byte, so a note-on of three takes two more. The refused
// fourth byte must neither be stored nor change the count.
TEST(MevBaseFeeding, BytesBeyondTheExpectedCountAreRefusedAndTheEventStaysAsItWas) {
    MevBase e(0x90, 3);
    EXPECT_EQ(e.doFeed(0x3C), 0);
    EXPECT_EQ(e.doFeed(0x40), 0);
    EXPECT_FALSE(e.wantsMore());
    EXPECT_EQ(e.doFeed(0x41), -1);
    EXPECT_EQ(bytesOf(e), (std::vector<int>{0x90, 0x3C, 0x40}));
}

// An event does not treat 0x80 or 0xF7 as the start or end of a message; they fill its remaining
// places like data. Splitting a stream at status bytes is thus up to whoever feeds the event.
TEST(MevBaseFeeding, StatusBytesBelowRealTimeAreStoredAsData) {
    MevBase e(0x90, 3);
    EXPECT_EQ(e.doFeed(0x80), 0);
    EXPECT_EQ(e.doFeed(0xF7), 0);
    EXPECT_EQ(bytesOf(e), (std::vector<int>{0x90, 0x80, 0xF7}));
}

TEST(MevBaseFeeding, AValueAboveAByteIsRefused) {
    MevBase e(0x90, 3);
    // The range has to be checked on the full int: cut to eight bits, 0x1F8 would become 0xF8 and
    // 0x13C the ordinary data byte 0x3C.
    EXPECT_EQ(e.doFeed(0x1F8), -1);  // would otherwise pass for a real-time byte
    EXPECT_EQ(e.doFeed(0x13C), -1);
    EXPECT_EQ(e.byteCount(), 1);
    // Still linked to itself, so no real-time event was put in front of it.
    EXPECT_EQ(e.prev, &e);
}

TEST(MevBaseFeeding, TheEndMarkClosesAnOpenEventWhereItStands) {
    MevBase e(-1, 67000);
    // An expected count of -1 marks the event as open: it takes bytes until the end mark, its
    // length not being known in advance.
    e.expected = -1;
    for (int b : {0x28, 0x61, 0x62, 0x29}) ASSERT_EQ(e.doFeed(b), 0);
    EXPECT_EQ(e.doFeed(-1), 0);
    // The end mark cuts the generous capacity of 67000 down to the four bytes held and sets
    // expected to the same number, so the event is complete and refuses the next byte.
    EXPECT_EQ(e.capacity, 4);
    EXPECT_EQ(e.byteCount(), 4);
    EXPECT_EQ(e.expected, 4);
    EXPECT_FALSE(e.wantsMore());
    EXPECT_EQ(e.doFeed(0x20), -1);
}

// With nothing fed, the end mark turns expected from -1 to 0. Left at -1, the event would still
// count as open.
TEST(MevBaseFeeding, TheEndMarkOnAnEmptyBufferLeavesNothingWanted) {
    MevBase e(-1, 10);
    e.expected = -1;
    EXPECT_EQ(e.doFeed(-1), 0);
    EXPECT_EQ(e.expected, 0);
    EXPECT_FALSE(e.wantsMore());
}

// The limit is the number of bytes held, not the capacity, so an index inside the buffer can still
// answer -1.
TEST(MevBaseBytes, ByteAtAnswersMinusOneOutsideTheBytesHeld) {
    MevBase e(0x90, 3);
    EXPECT_EQ(e.byteAt(0), 0x90);
    EXPECT_EQ(e.byteAt(1), -1);  // in the buffer, but not held
    EXPECT_EQ(e.byteAt(3), -1);
    EXPECT_EQ(e.byteAt(-1), -1);
}

TEST(MevBaseBytes, SetBytesReplacesTheBufferFromASourceOrKeepsWhatFits) {
    const unsigned char source[] = {0xE0, 0x12, 0x34, 0x56};
    MevBase e(0x90, 3);
    e.doFeed(0x3C);
    // A size of zero or less is refused with or without a source, and the buffer stays as it was.
    EXPECT_EQ(e.setBytes(0, source), -1);
    EXPECT_EQ(e.setBytes(-3, nullptr), -1);
    EXPECT_EQ(e.capacity, 3);

    // With a source, all n bytes are copied and the count becomes n. As expected keeps its old
    // value, a caller who wants a complete event must set it.
    EXPECT_EQ(e.setBytes(4, source), 0);
    EXPECT_EQ(bytesOf(e), (std::vector<int>{0xE0, 0x12, 0x34, 0x56}));
    EXPECT_EQ(e.capacity, 4);
    EXPECT_EQ(e.expected, 3);  // not touched

    // Without a source the call only resizes: the count becomes the smaller of the old count and
    // n, here 2 of 4, and growing to 8 afterwards does not bring the lost bytes back.
    EXPECT_EQ(e.setBytes(2, nullptr), 0);  // shrink: the first two stay
    EXPECT_EQ(bytesOf(e), (std::vector<int>{0xE0, 0x12}));
    EXPECT_EQ(e.setBytes(8, nullptr), 0);  // grow: count stays
    EXPECT_EQ(e.capacity, 8);
    EXPECT_EQ(bytesOf(e), (std::vector<int>{0xE0, 0x12}));
}

// The new buffer is empty, so the count goes from -1 to 0. The expected count is still -1, which
// leaves the event open, and so the byte fed next is accepted.
TEST(MevBaseBytes, SetBytesGivesAnEventWithoutBufferAnEmptyOne) {
    MevBase e(-1, -1);
    EXPECT_EQ(e.setBytes(5, nullptr), 0);
    EXPECT_EQ(e.capacity, 5);
    EXPECT_EQ(e.byteCount(), 0);
    EXPECT_EQ(e.doFeed(0x41), 0);
    EXPECT_EQ(bytesOf(e), std::vector<int>{0x41});
}

// Replacing the buffer must not change whether the event is pending, so both states are tried,
// once while shrinking and once while growing.
TEST(MevBaseBytes, SetBytesRestoresThePendingBit) {
    MevBase e(0x90, 3);
    e.setPending(false);
    e.setBytes(2, nullptr);
    EXPECT_FALSE(e.isPending());
    e.setPending(true);
    e.setBytes(4, nullptr);
    EXPECT_TRUE(e.isPending());
}

// Passing the event's own buffer counts as a resize: the two bytes held are kept and the count
// stays 2, not 64. An ordinary copy would read 62 bytes past the end of the old buffer.
TEST(MevBaseBytes, SetBytesFromItsOwnBufferKeepsTheBytesWithoutReadingPastThem) {
    MevBase e(0x90, 2);
    e.doFeed(0x3C);
    EXPECT_EQ(e.setBytes(64, e.bytes.get()), 0);  // a source shorter than n
    EXPECT_EQ(e.capacity, 64);
    EXPECT_EQ(bytesOf(e), (std::vector<int>{0x90, 0x3C}));
}

// Time waiting at the end of a list passes to whatever is appended next, and the delta-time event
// that held it disappears: 100 + 50 = 150 in one MevDT, then 150 + 7 = 157 in the note.
TEST(MevAnchAppending, DeltaTimesBeforeAnAppendedEventFoldIntoIt) {
    MevAnch list;
    appendDelta(list, 100);
    appendDelta(list, 50);
    EXPECT_EQ(classesOf(list), "MevDT");  // a MevDT absorbs the one before it
    EXPECT_EQ(deltasOf(list), std::vector<int>{150});

    MevBase* note = eventFromByte(0x90).release();
    note->delta = 7;
    EXPECT_EQ(list.linkAtEnd(note), 0);
    EXPECT_EQ(classesOf(list), "MevNoteOn");
    EXPECT_EQ(deltasOf(list), std::vector<int>{157});
    EXPECT_TRUE(ringIsConsistent(list));
}

// Folding looks at the end of the list only. The delta-time event stands before the second note,
// so the fourth event finds a note in front of it and takes over nothing.
TEST(MevAnchAppending, ADeltaTimeInTheMiddleIsNotFoldedIntoLaterEvents) {
    MevAnch list;
    MevBase* first = appendMessage(list, {0x90, 0x3C, 0x40});
    MevBase* second = appendMessage(list, {0x90, 0x3E, 0x40});
    auto dt = std::make_unique<MevDT>();
    dt->delta = 30;
    dt.release()->linkAfter(first);  // the list owns it; only linkAfter used directly leaves a MevDT here
    appendMessage(list, {0x90, 0x40, 0x40});
    EXPECT_EQ(classesOf(list), "MevNoteOn MevDT MevNoteOn MevNoteOn");
    // Inserting 30 ms before the second note takes them from its delta of 0, so that its absolute
    // time stays the same.
    EXPECT_EQ(second->delta, -30);
}

// An anchor is the head of its own ring, and linking it into another would join two lists. Both
// ways in are tried: linkAtEnd reports -1 and linkAfter returns null, and both rings stay whole.
TEST(MevAnchAppending, AnAnchorIsNeverAppendedAndNoListChanges) {
    MevAnch list, other;
    appendMessage(list, {0x90, 0x3C, 0x40});
    appendMessage(other, {0xC0, 0x05});
    EXPECT_EQ(list.linkAtEnd(&other), -1);
    EXPECT_EQ(list.linkAtEnd(nullptr), -1);
    EXPECT_EQ(other.linkAfter(list.first()), nullptr);
    EXPECT_EQ(classesOf(list), "MevNoteOn");
    EXPECT_EQ(classesOf(other), "MevProgChg");
    EXPECT_TRUE(ringIsConsistent(list));
    EXPECT_TRUE(ringIsConsistent(other));
}

TEST(MevAnchAppending, AnOwnedAnchorThatCannotBeAppendedIsDestroyedNotLeaked) {
    MevAnch list;
    auto inner = std::make_unique<MevAnch>();
    appendMessage(*inner, {0x90, 0x3C, 0x40});
    // Passing a unique_ptr hands over ownership even when the call fails, so the refused anchor
    // must be destroyed here together with the note inside it.
    EXPECT_EQ(list.linkAtEnd(std::move(inner)), -1);  // leak-checked under ASan
    EXPECT_EQ(list.linkAtEnd(std::unique_ptr<MevBase>()), -1);
    EXPECT_EQ(list.first(), &list);
}

// An event belongs to one ring at a time, so appending it elsewhere first takes it out of the old
// list and closes the gap there. The caller does not have to unlink it.
TEST(MevAnchAppending, AppendingAnEventOfAnotherListMovesIt) {
    MevAnch from, to;
    MevBase* a = appendMessage(from, {0x90, 0x3C, 0x40});
    appendMessage(from, {0x80, 0x3C, 0x40});
    EXPECT_EQ(to.linkAtEnd(a), 0);
    EXPECT_EQ(classesOf(from), "MevNoteOff");
    EXPECT_EQ(classesOf(to), "MevNoteOn");
    EXPECT_TRUE(ringIsConsistent(from));
    EXPECT_TRUE(ringIsConsistent(to));
}

// Adding the two deltas as plain ints would overflow, which is undefined behaviour, so the sum is
// held at INT_MAX.
TEST(MevAnchAppending, FoldedTimeIsHeldAtTheLimitInsteadOfOverflowing) {
    MevAnch list;
    appendDelta(list, INT_MAX);
    appendDelta(list, INT_MAX);
    EXPECT_EQ(deltasOf(list), std::vector<int>{INT_MAX});
}

// The delta of the new event is taken from its successor to keep later events in place: b stood at
// 10 + 20 = 30 and still does, since 10 + 50 - 30 = 30.
TEST(MevBaseLinkAfter, InsertingInTheMiddleTakesItsDeltaFromTheSuccessor) {
    MevAnch list;
    MevBase* a = appendMessage(list, {0x90, 0x3C, 0x40});
    MevBase* b = appendMessage(list, {0x80, 0x3C, 0x40});
    a->delta = 10;
    b->delta = 20;
    auto c = eventFromByte(0xB0);
    c->delta = 50;
    EXPECT_EQ(c->linkAfter(a), c.get());
    // Released after the linking, because the list now owns the event; if c still owned it, it
    // would be destroyed and unlinked at the end of the test.
    MevBase* inserted = c.release();
    EXPECT_EQ(a->next, inserted);
    EXPECT_EQ(deltasOf(list), (std::vector<int>{10, 50, -30}));  // the successor may go negative
    EXPECT_TRUE(ringIsConsistent(list));
}

// The successor of the last event is the anchor. Subtracting 50 from its delta of 0 would leave
// -50, which is no meaningful time for a list head, so it is held at 0.
TEST(MevBaseLinkAfter, AppendingAtTheEndChangesNoOtherDelta) {
    MevAnch list;
    MevBase* a = appendMessage(list, {0x90, 0x3C, 0x40});
    a->delta = 10;
    auto c = eventFromByte(0xB0);
    c->delta = 50;
    c.release()->linkAfter(a);
    EXPECT_EQ(deltasOf(list), (std::vector<int>{10, 50}));
    EXPECT_EQ(list.delta, 0);  // the anchor's delta does not go below 0
}

// Linking an event after its present predecessor, or after itself, does nothing. Run as a real
// move, it would unlink the event and lose its pairing, and after itself there would be no
// neighbour left to link to.
TEST(MevBaseLinkAfter, AnEventAlreadyInPlaceStaysAsItIs) {
    MevAnch list;
    MevBase* a = appendMessage(list, {0x90, 0x3C, 0x40});
    MevBase* b = appendMessage(list, {0x80, 0x3C, 0x40});
    b->delta = 5;
    pairNotes(a, b);
    EXPECT_EQ(b->linkAfter(a), b);
    EXPECT_EQ(b->linkAfter(b), b);
    EXPECT_EQ(a->pairedOff, b);  // nothing changed, not even the pairing
    EXPECT_EQ(deltasOf(list), (std::vector<int>{0, 5}));
}

// A real move unlinks the event first, and unlinking ends its ties. Both ends of the pair and of
// the record's tie have to be cleared, or one side would point to a partner that no longer knows
// it.
TEST(MevBaseLinkAfter, MovingAnEventDissolvesItsPairAndItsTie) {
    MevAnch list;
    MevBase* on = appendMessage(list, {0x90, 0x3C, 0x40});
    MevBase* off = appendMessage(list, {0x80, 0x3C, 0x40});
    MevBase* other = appendMessage(list, {0xB0, 0x07, 0x64});
    pairNotes(on, off);
    TestRecord record;
    record.tieTo(off);
    off->linkAfter(other);
    EXPECT_EQ(on->pairedOff, nullptr);
    EXPECT_EQ(off->pairedOn, nullptr);
    EXPECT_EQ(off->v1p, nullptr);
    EXPECT_EQ(record.tiedEvent(), nullptr);
}

// The loop appends the notes 0x3C to 0x40, five in all. Clearing returns the number destroyed,
// makes the anchor point to itself again and resets its delta; a second call on the empty list
// returns 0.
TEST(MevAnchClear, DestroysEveryEventAndCountsThem) {
    MevAnch list;
    for (int note = 0x3C; note < 0x41; ++note) appendMessage(list, {0x90, note, 0x40});
    list.delta = 9;
    EXPECT_EQ(list.clear(), 5);
    EXPECT_EQ(list.first(), &list);
    EXPECT_EQ(list.last(), &list);
    EXPECT_EQ(list.delta, 0);
    EXPECT_EQ(list.clear(), 0);
}

TEST(MevBaseDestruction, DestroyingAnEventUnlinksIt) {
    MevAnch list;
    MevBase* a = appendMessage(list, {0x90, 0x3C, 0x40});
    MevBase* b = appendMessage(list, {0x90, 0x3E, 0x40});
    MevBase* c = appendMessage(list, {0x90, 0x40, 0x40});
    // Deleting an event directly is allowed while it is in a list: its destructor joins the
    // neighbours, so the list does not come upon it again when it is destroyed.
    delete b;
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->prev, a);
    EXPECT_TRUE(ringIsConsistent(list));
}

// The data is copied, the relations are not: pairs and ties are one to one, so a clone that kept
// them would claim a partner belonging to its source.
TEST(MevBaseClone, ACloneHasItsSourcesFieldsButNoListPartnerOrTie) {
    MevAnch list;
    MevBase* on = appendMessage(list, {0x93, 0x3C, 0x40});
    MevBase* off = appendMessage(list, {0x83, 0x3C, 0x40});
    on->delta = 42;
    on->setPending(false);
    pairNotes(on, off);
    TestRecord record;
    record.tieTo(on);

    auto copy = on->clone();
    EXPECT_STREQ(copy->className(), "MevNoteOn");
    EXPECT_EQ(bytesOf(*copy), bytesOf(*on));
    EXPECT_EQ(copy->delta, 42);
    EXPECT_EQ(copy->getChannel(), 3);
    EXPECT_EQ(copy->capacity, 3);
    EXPECT_EQ(copy->expected, 3);
    EXPECT_FALSE(copy->isPending());
    EXPECT_EQ(copy->prev, copy.get());
    EXPECT_EQ(copy->next, copy.get());
    EXPECT_EQ(copy->pairedOff, nullptr);
    EXPECT_EQ(copy->v1p, nullptr);
    // The clone must have a buffer of its own, or changing or destroying one event would affect
    // the other.
    EXPECT_NE(copy->bytes.get(), on->bytes.get());
    EXPECT_EQ(record.tiedEvent(), on);  // the source keeps its tie
}

// The missing buffer has to stay missing: count and capacity remain -1 rather than turning into an
// empty buffer, while plain fields such as the channel are copied.
TEST(MevBaseClone, AnEventWithoutBufferClonesWithoutOne) {
    MevBase e(-1, -1);
    e.channel = 4;
    auto copy = e.clone();
    EXPECT_EQ(copy->byteCount(), -1);
    EXPECT_EQ(copy->capacity, -1);
    EXPECT_FALSE(copy->bytes);
    EXPECT_EQ(copy->channel, 4);
}

// Cloning an anchor copies the events it heads as well as its own fields. The delta-time event at
// the end has to arrive as an event of its own, with its 300 ms.
TEST(MevAnchClone, CopiesTheWholeListInOrderAndItsTimeStamp) {
    MevAnch list;
    list.prevTime = 12345;
    appendMessage(list, {0xC0, 0x05});
    appendMessage(list, {0x90, 0x3C, 0x40})->delta = 8;
    appendDelta(list, 300);
    auto copy = list.clone();
    // Checked with ASSERT because the cast below relies on it.
    ASSERT_TRUE(copy->isAnchor());
    auto* anchor = static_cast<MevAnch*>(copy.get());
    EXPECT_EQ(anchor->prevTime, 12345u);
    EXPECT_EQ(classesOf(*anchor), "MevProgChg MevNoteOn MevDT");
    EXPECT_EQ(deltasOf(*anchor), (std::vector<int>{0, 8, 300}));
    EXPECT_EQ(classesOf(list), "MevProgChg MevNoteOn MevDT");
    EXPECT_NE(anchor->first(), list.first());
}

TEST(NotePairing, PairsAreOneToOneAndRepairingDissolvesTheOldPairs) {
    MevAnch list;
    MevBase* on = appendMessage(list, {0x90, 0x3C, 0x40});
    MevBase* off1 = appendMessage(list, {0x80, 0x3C, 0x40});
    MevBase* off2 = appendMessage(list, {0x80, 0x3C, 0x40});
    MevBase* on2 = appendMessage(list, {0x90, 0x3E, 0x40});
    pairNotes(on, off1);
    // Pairing on with off2 first dissolves its pair with off1, which must not go on pointing to
    // on.
    pairNotes(on, off2);
    EXPECT_EQ(on->pairedOff, off2);
    EXPECT_EQ(off2->pairedOn, on);
    EXPECT_EQ(off1->pairedOn, nullptr);

    // The same from the other side: off2 already has a partner, and that partner has to be cleared
    // before on2 takes its place.
    pairNotes(on2, off2);  // off2 leaves on
    EXPECT_EQ(on->pairedOff, nullptr);
    EXPECT_EQ(on2->pairedOff, off2);
    EXPECT_EQ(off2->pairedOn, on2);
}

// Either partner may go first. Its destructor must clear the other's pointer, which would
// otherwise lead to freed memory.
TEST(NotePairing, DestroyingEitherSideClearsThePartner) {
    MevAnch list;
    MevBase* on = appendMessage(list, {0x90, 0x3C, 0x40});
    MevBase* off = appendMessage(list, {0x80, 0x3C, 0x40});
    pairNotes(on, off);
    delete off;
    EXPECT_EQ(on->pairedOff, nullptr);

    MevBase* off2 = appendMessage(list, {0x80, 0x3C, 0x40});
    pairNotes(on, off2);
    delete on;
    EXPECT_EQ(off2->pairedOn, nullptr);
}

// The tie can be set from the event with setV1p or from the record with tieTo, and both must keep
// the two pointers in step. Each step here takes a side that is already tied, so its former
// partner has to be released.
TEST(V1pTie, SettingTheLinkSetsTheBackPointerAndChangingItClearsTheOld) {
    MevAnch list;
    MevBase* a = appendMessage(list, {0x90, 0x3C, 0x40});
    MevBase* b = appendMessage(list, {0x90, 0x3E, 0x40});
    TestRecord first, second;
    a->setV1p(&first);
    EXPECT_EQ(first.tiedEvent(), a);
    a->setV1p(&second);
    EXPECT_EQ(first.tiedEvent(), nullptr);
    EXPECT_EQ(second.tiedEvent(), a);

    second.tieTo(b);  // the record moves: a lets go of it
    EXPECT_EQ(a->v1p, nullptr);
    EXPECT_EQ(b->v1p, &second);

    b->setV1p(&first);  // b takes another record: second is untied
    EXPECT_EQ(second.tiedEvent(), nullptr);
    // Tying a record to null is how it is untied, and the event's link is cleared with it.
    first.tieTo(nullptr);
    EXPECT_EQ(b->v1p, nullptr);
}

// When b takes the record, a has to drop its link at once. If a kept it, the destructor of a would
// untie a record that by then belongs to b.
TEST(V1pTie, ARecordTakenByAnotherEventLeavesNoStaleLink) {
    MevAnch list;
    MevBase* a = appendMessage(list, {0x90, 0x3C, 0x40});
    MevBase* b = appendMessage(list, {0x90, 0x3E, 0x40});
    TestRecord record;
    a->setV1p(&record);
    b->setV1p(&record);
    EXPECT_EQ(a->v1p, nullptr);
    EXPECT_EQ(record.tiedEvent(), b);
    delete a;  // must not touch the record now tied to b
    EXPECT_EQ(record.tiedEvent(), b);
}

TEST(V1pTie, DestroyingEitherSideUntiesTheOther) {
    MevAnch list;
    MevBase* e = appendMessage(list, {0x90, 0x3C, 0x40});
    {
        // The record lives in the inner block, so it is destroyed before the event and has to
        // clear the event's link on its way out.
        TestRecord record;
        record.tieTo(e);
        EXPECT_EQ(e->v1p, &record);
    }
    EXPECT_EQ(e->v1p, nullptr);

    // Now the reverse order: the record outlives the event and must not keep a pointer to it.
    auto record = std::make_unique<TestRecord>();
    record->tieTo(e);
    delete e;
    EXPECT_EQ(record->tiedEvent(), nullptr);
}

// isA(code) holds when all bits of code are set in the event's type, so it does not follow the
// class hierarchy. 0x4130 contains 0x4110 and passes as a note-off, while 0x4120 lacks the 0x10
// bit and does not.
TEST(TypeTests, IsAIsABitSubsetTest) {
    struct Case {
        int code;
        std::unique_ptr<MevBase> event;
        bool want;
    };
    Case cases[] = {
        {MevChnPres::kType, eventFromByte(0xE0), true},  // pitch bend holds the bits of channel pressure
        {kChannelVoice, eventFromByte(0xF8), false},     // a system event is no channel event
        {kMidiMessage, eventFromByte(0xF8), true},
        {kDeltaTime, std::make_unique<MetaKip>(-1, -1), true},  // 0x3200 holds 0x2000
        {kAnchor, eventFromByte(0xFF), true},                   // MetaEvent 0x3000 holds 0x1000
        {kMidiMessage, eventFromByte(0xFF), false},
        {MevNoteOn::kType, eventFromByte(0x80), false},
        {MevNoteOff::kType, eventFromByte(0x80), true},  // note-off
        {MevNoteOff::kType, eventFromByte(0xA0), true},  // 0x4130, 0x4150 and 0x4170 hold 0x4110's bits
        {MevNoteOff::kType, eventFromByte(0xC0), true},
        {MevNoteOff::kType, eventFromByte(0xE0), true},
        {MevNoteOff::kType, eventFromByte(0x90), false},  // 0x4120
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.event->className() << " isA " << std::hex << c.code);
        EXPECT_EQ(c.event->isA(c.code), c.want);
    }
    auto bend = eventFromByte(0xE0);
    // isType compares the complete code, so it is the test to use where one exact kind is meant: a
    // pitch bend passes isA for channel pressure but not isType.
    EXPECT_TRUE(bend->isType(MevPchBend::kType));
    EXPECT_FALSE(bend->isType(MevChnPres::kType));
    // The channel in the low four bits of the status byte plays no part: 0xE0 and 0xE5 are the
    // same type, 0xD5 is another.
    EXPECT_TRUE(bend->sameType(*eventFromByte(0xE5)));
    EXPECT_FALSE(bend->sameType(*eventFromByte(0xD5)));
}

}  // namespace
}  // namespace tembrix
