/*
 * Tests a sorted list that maps fixed-size keys to 32-bit values. The first tests cover growth,
 * refused and replaced keys, and the order of keys longer than four bytes. The last one runs
 * random operations on the list and on a std::map side by side and compares them after each step.
 * A find reports an index even when the key is absent, namely the place where it would be
 * inserted, and the tests rely on that.
 */
#include "foundation/search_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

namespace {

using foundation::TZSEARCHLIST;

TEST(SearchList, GrowsBySixteenAndKeepsOrder) {
    TZSEARCHLIST list;
    // Room for 16 elements with keys of four bytes and no flags.
    ASSERT_TRUE(list.Init(16, 4, 0));
    // Keys go in from 170 down to 10, so each one has to be placed before those already there. The
    // 17th does not fit in 16 places and makes the list grow to 32.
    for (DWORD key = 17; key > 0; --key) ASSERT_TRUE(list.InsertDword(key * 10, key, 0));
    EXPECT_EQ(list.count(), 17);
    EXPECT_EQ(list.capacity(), 32u);
    for (DWORD i = 0; i < 17; ++i) {
        DWORD value = 0, index = 99;
        // Key 10 sits at index 0 with value 1, key 20 at index 1 with value 2, and so on.
        ASSERT_NE(list.FindDword((i + 1) * 10, TZSEARCHLIST::kFirst, &value, &index), nullptr);
        EXPECT_EQ(index, i);
        EXPECT_EQ(value, i + 1);
    }
    DWORD index = 99;
    EXPECT_EQ(list.FindDword(15, TZSEARCHLIST::kFirst, nullptr, &index), nullptr);
    // 10 is at index 0 and 20 at index 1, so 15 belongs at 1.
    EXPECT_EQ(index, 1u);  // where 15 would go
}

TEST(SearchList, ExistingKeysAndRemoval) {
    TZSEARCHLIST list;
    ASSERT_TRUE(list.Init(4, 4, 0));
    DWORD index = 99;
    // In an empty list the insertion place is 0; the 99 set before shows that the index really was
    // written.
    EXPECT_EQ(list.FindDword(5, TZSEARCHLIST::kFirst, nullptr, &index), nullptr);
    EXPECT_EQ(index, 0u);
    ASSERT_TRUE(list.InsertDword(5, 1, 0));
    // The refused insert must keep the old value 1; only the replace bit below changes it, to 3.
    EXPECT_FALSE(list.InsertDword(5, 2, 0));
    DWORD value = 0;
    list.FindDword(5, TZSEARCHLIST::kFirst, &value, nullptr);
    EXPECT_EQ(value, 1u);
    EXPECT_TRUE(list.InsertDword(5, 3, TZSEARCHLIST::kReplace));
    list.FindDword(5, TZSEARCHLIST::kFirst, &value, nullptr);
    EXPECT_EQ(value, 3u);
    EXPECT_TRUE(list.RemoveDword(5));
    EXPECT_FALSE(list.RemoveDword(5));
    EXPECT_FALSE(list.RemoveAt(0));
    EXPECT_EQ(list.count(), 0);
    // Removing the last element empties the list but keeps its room.
    EXPECT_EQ(list.capacity(), 4u);
    // Another key size refuses the 32-bit forms; Init refuses absurd capacities.
    TZSEARCHLIST wide;
    ASSERT_TRUE(wide.Init(1, 6, 0));
    EXPECT_FALSE(wide.InsertDword(1, 1, 0));
    EXPECT_FALSE(TZSEARCHLIST().Init(0x7FFFFFFF, 4, 0));
}

TEST(SearchList, KeysCompareAsSignedWordDifferencesThenBytes) {
    TZSEARCHLIST list;
    ASSERT_TRUE(list.Init(0, 6, 0));
    // The first four bytes form one number, low byte first, and the remaining two are compared one
    // by one. The number 1 puts three keys before the one with 2. Among those, the tails order as
    // 0,1 then 0,2 then FF,0, so bytes count as unsigned. That gives the order 2, 1, 3, 0.
    const BYTE keys[][6] = {
        {2, 0, 0, 0, 9, 9}, {1, 0, 0, 0, 0, 2}, {1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0xFF, 0}};
    for (DWORD i = 0; i < 4; ++i) ASSERT_TRUE(list.Insert(keys[i], i, 0));
    const DWORD order[] = {2, 1, 3, 0};
    for (DWORD i = 0; i < 4; ++i) {
        DWORD index = 99;
        ASSERT_NE(list.Find(keys[order[i]], TZSEARCHLIST::kFirst, nullptr, &index), nullptr);
        EXPECT_EQ(index, i);
    }
}

// Insert never adds a key that is there (equal keys allowed or not): it refuses it, or with the
// replace bit replaces the value of the last element of that key. So the list behaves as a map.
TEST(SearchList, MatchesAMapOnRandomSequences) {
    // A fixed seed repeats the same run, so a failure can be reproduced from its trace.
    std::mt19937 random(20261214);
    for (const DWORD flags : {DWORD{0}, TZSEARCHLIST::kEqualKeys}) {
        for (int round = 0; round < 10; ++round) {
            TZSEARCHLIST list;
            ASSERT_TRUE(list.Init(0, 4, flags));
            std::map<DWORD, DWORD> model;
            // With 41 possible keys and 400 steps, keys come up again and again, so both present
            // and absent ones are tried. They are small enough for signed and unsigned comparison
            // to agree with the map's order.
            std::uniform_int_distribution<DWORD> key_of(0, 40), op_of(0, 9);
            for (DWORD step = 0; step < 400; ++step) {
                const DWORD key = key_of(random);
                const DWORD op = op_of(random);
                SCOPED_TRACE("flags " + std::to_string(flags) + " round " + std::to_string(round) +
                             " step " + std::to_string(step) + " key " + std::to_string(key) +
                             " op " + std::to_string(op));
                // Looked up before the operation, since the expected result depends on whether the
                // key was there beforehand.
                const auto it = model.find(key);
                const bool present = it != model.end();
                // Of ten operations, 0 to 4 insert, 5 inserts with replacement, 6 and 7 remove, 8
                // finds the first and 9 the last match. The step number serves as the value, so an
                // outdated value is noticed.
                if (op < 6) {
                    const DWORD replace = op == 5 ? TZSEARCHLIST::kReplace : 0;
                    ASSERT_EQ(list.InsertDword(key, step, replace), !present || replace != 0);
                    if (!present || replace != 0) model[key] = step;
                } else if (op < 8) {
                    ASSERT_EQ(list.RemoveDword(key), present);
                    if (present) model.erase(it);
                } else {
                    DWORD value = 0, index = 0;
                    // Both selectors must give the same element, because a key occurs at most once
                    // whatever the flags.
                    const DWORD selector = op == 8 ? TZSEARCHLIST::kFirst : TZSEARCHLIST::kLast;
                    const BYTE* found = list.FindDword(key, selector, &value, &index);
                    ASSERT_EQ(found != nullptr, present);
                    // Checked for absent keys too: lower_bound gives the first key not below the
                    // one sought, which is where it would be inserted.
                    EXPECT_EQ(index, static_cast<DWORD>(
                                         std::distance(model.begin(), model.lower_bound(key))));
                    if (present) {
                        EXPECT_EQ(value, it->second);
                    }
                }
                ASSERT_EQ(list.count(), static_cast<INT>(model.size()));
            }
            DWORD i = 0;
            // Walks the finished map in key order and expects each key at the same position in the
            // list, with the same value.
            for (const auto& [key, value] : model) {
                DWORD got = 0, index = 0;
                ASSERT_NE(list.FindDword(key, TZSEARCHLIST::kFirst, &got, &index), nullptr);
                EXPECT_EQ(index, i);
                EXPECT_EQ(got, value);
                ++i;
            }
        }
    }
}

}  // namespace
