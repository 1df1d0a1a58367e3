/*
 * Checks the tuning record and the ring it is linked into: a Tuning starts as a ring of one, and a
 * TuningList is the anchor that owns the members linked after it. Appending hands a tuning over,
 * moving it out of any ring it was in, and deleting a member, clearing the list or destroying it
 * ends that ownership. CountedTuning makes deletions countable and keysOf makes the order
 * comparable. Copies and clones take the contents but stand outside the ring.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tuning/tuning.h"
#include "tuning/tuning_list.h"

namespace tembrix {
namespace {

// A tuning that counts its destructions, to see who deletes it.
class CountedTuning : public Tuning {
public:
    CountedTuning(int* counter, int k) : deaths(counter) { setKey(k); }
    // The counter belongs to the test and must outlive the tuning. The increment runs however the
    // tuning is deleted, through the list or directly.
    ~CountedTuning() override { ++*deaths; }

private:
    int* deaths;
};

std::vector<int> keysOf(const TuningList& list) {
    std::vector<int> keys;
    for (const Tuning& t : list) keys.push_back(t.key());
    return keys;
}

TEST(Tuning, StartsAloneWithZeroBendsAndWeightsNoNameAndNoKey) {
    Tuning t;
    EXPECT_EQ(t.next(), &t);
    EXPECT_EQ(t.prev(), &t);
    EXPECT_EQ(t.name(), nullptr);
    EXPECT_EQ(t.key(), -1);
    for (int a = 0; a < kPitchClasses; ++a) {
        EXPECT_EQ(t.bends[static_cast<std::size_t>(a)], 0);
        for (int b = 0; b < kPitchClasses; ++b) EXPECT_EQ(t.weight(a, b), 0);
    }
    EXPECT_EQ(t.isEntry(), 1);
    EXPECT_EQ(t.isAnchor(), 0);
}

TEST(Tuning, SetWeightWritesBothOrdersModuloTwelve) {
    Tuning t;
    t.setWeight(8, 16, 5);  // pitch classes 8 and 4
    EXPECT_EQ(t.weight(4, 8), 5);
    EXPECT_EQ(t.weight(8, 4), 5);
    // 20 and 16 wrap to 8 and 4, the same pair in the other order.
    EXPECT_EQ(t.weight(20, 16), 5);
    t.setWeight(3, 3, 7);
    EXPECT_EQ(t.weight(15, 15), 7);
    EXPECT_EQ(t.weight(4, 4), 0);
    // -8 and -4 wrap to 4 and 8; a bare C++ remainder would give negative indices.
    EXPECT_EQ(t.weight(-8, -4), 5) << "negative indices wrap like pitch classes";
}

TEST(Tuning, CopyAndCloneCarryNameKeyBendsAndWeightsButNoLinks) {
    TuningList list;
    auto t = std::make_unique<Tuning>();
    t->setName("a.tux");
    t->setKey(3);
    t->bends[2] = -1121;
    t->setWeight(0, 7, 40);
    // The unique_ptr is given up in append, so the plain pointer is taken first; it stays valid
    // while the list owns the tuning.
    Tuning* original = t.get();
    ASSERT_EQ(list.append(std::move(t)), 0);

    std::unique_ptr<TunBase> copy = original->clone();
    const Tuning& c = static_cast<const Tuning&>(*copy);
    EXPECT_EQ(c.next(), &c);
    EXPECT_STREQ(c.name(), "a.tux");
    EXPECT_NE(c.name(), original->name()) << "the name is copied, not shared";
    EXPECT_EQ(c.key(), 3);
    EXPECT_EQ(c.bends[2], -1121);
    EXPECT_EQ(c.weight(7, 0), 40);
    EXPECT_EQ(list.count(), 1);
}

TEST(TunBase, SetNameCopiesTheTextAndNoneClearsIt) {
    Tuning t;
    std::string text = "first.tux";
    t.setName(text.c_str());
    text[0] = 'X';
    EXPECT_STREQ(t.name(), "first.tux");
    t.setName("other.tux");  // same length
    EXPECT_STREQ(t.name(), "other.tux");
    t.setName("a much longer name.tux");
    EXPECT_STREQ(t.name(), "a much longer name.tux");
    t.setName(t.name());  // its own text
    EXPECT_STREQ(t.name(), "a much longer name.tux");
    // Seven characters in, the text reads "longer name.tux". The argument points into the buffer
    // being replaced, so freeing that buffer before copying would read freed memory.
    t.setName(t.name() + 7);  // a tail of its own text: read before the old buffer is freed
    EXPECT_STREQ(t.name(), "longer name.tux");
    t.setName(nullptr);
    EXPECT_EQ(t.name(), nullptr);
}

TEST(TuningList, AppendKeepsOrderAndRefusesAnAnchor) {
    TuningList list;
    for (int k = 0; k < 3; ++k) {
        auto t = std::make_unique<Tuning>();
        t->setKey(k);
        EXPECT_EQ(list.append(std::move(t)), 0);
    }
    TuningList other;
    // A list is itself a TunBase, so this call compiles and has to be refused at run time. Here it
    // would hand a local object to an owner that deletes its members.
    EXPECT_EQ(list.append(&other), -1);
    EXPECT_EQ(list.append(static_cast<TunBase*>(nullptr)), -1);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(other.next(), &other);
    EXPECT_EQ(keysOf(list), (std::vector<int>{0, 1, 2}));

    // The last member appended again stays where it is; an earlier one moves to the end.
    EXPECT_EQ(list.append(list.prev()), 0);
    EXPECT_EQ(keysOf(list), (std::vector<int>{0, 1, 2}));
    // Key 0 is unlinked from the front before it is linked at the end, giving 1, 2, 0.
    EXPECT_EQ(list.append(list.next()), 0);
    EXPECT_EQ(keysOf(list), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(list.prev()->next(), &list);
    EXPECT_EQ(list.next()->prev(), &list);
}

TEST(TuningList, AppendMovesAMemberOutOfItsOldList) {
    TuningList from, to;
    Tuning* t = new Tuning;
    ASSERT_EQ(from.append(t), 0);
    // Were the tuning left in both rings, both lists would delete it when they are destroyed.
    ASSERT_EQ(to.append(t), 0);
    EXPECT_EQ(from.count(), 0);
    EXPECT_EQ(to.count(), 1);
    EXPECT_EQ(from.next(), &from);
}

TEST(TuningList, OwnsItsMembersClearAndDestructionDeleteThem) {
    int deaths = 0;
    {
        TuningList list;
        for (int k = 0; k < 4; ++k) list.append(new CountedTuning(&deaths, k));
        // The first member has key 0, so this deletes key 1, and its neighbours must close the gap
        // between them.
        delete list.next()->next();  // a deleted member unlinks itself
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(keysOf(list), (std::vector<int>{0, 2, 3}));
        // clear() returns how many members it deleted, 3 here, which with the one above makes 4.
        EXPECT_EQ(list.clear(), 3);
        EXPECT_EQ(deaths, 4);
        EXPECT_EQ(list.count(), 0);
        EXPECT_EQ(list.clear(), 0);
        // Left in the list on purpose: the end of this block must delete it as the fifth.
        list.append(new CountedTuning(&deaths, 9));
    }
    EXPECT_EQ(deaths, 5);
}

TEST(TuningList, CloneIsAnEmptyAnchor) {
    TuningList list;
    list.setName("list");
    list.append(new Tuning);
    std::unique_ptr<TunBase> copy = list.clone();
    EXPECT_EQ(copy->isAnchor(), 1);
    // The clone takes the name but none of the members; two lists owning the same tuning would
    // both delete it.
    EXPECT_EQ(copy->next(), copy.get());
    EXPECT_STREQ(copy->name(), "list");
}

}  // namespace
}  // namespace tembrix
