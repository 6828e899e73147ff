#include "foundation/search_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

namespace {

using foundation::TZSEARCHLIST;

TEST(SearchList, GrowsBySixteenAndKeepsOrder) {
    TZSEARCHLIST list;
    ASSERT_TRUE(list.Init(16, 4, 0));
    for (DWORD key = 17; key > 0; --key) ASSERT_TRUE(list.InsertDword(key * 10, key, 0));
    EXPECT_EQ(list.count(), 17);
    EXPECT_EQ(list.capacity(), 32u);
    for (DWORD i = 0; i < 17; ++i) {
        DWORD value = 0, index = 99;
        ASSERT_NE(list.FindDword((i + 1) * 10, TZSEARCHLIST::kFirst, &value, &index), nullptr);
        EXPECT_EQ(index, i);
        EXPECT_EQ(value, i + 1);
    }
    DWORD index = 99;
    EXPECT_EQ(list.FindDword(15, TZSEARCHLIST::kFirst, nullptr, &index), nullptr);
    EXPECT_EQ(index, 1u);  // where 15 would go
}

TEST(SearchList, ExistingKeysAndRemoval) {
    TZSEARCHLIST list;
    ASSERT_TRUE(list.Init(4, 4, 0));
    DWORD index = 99;
    EXPECT_EQ(list.FindDword(5, TZSEARCHLIST::kFirst, nullptr, &index), nullptr);
    EXPECT_EQ(index, 0u);
    ASSERT_TRUE(list.InsertDword(5, 1, 0));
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

// With equal keys allowed, the list behaves as a multimap: same elements in the same order,
// equal keys in insertion order, Remove taking the last of them.
TEST(SearchList, MatchesAMultimapOnRandomSequences) {
    std::mt19937 random(20261214);
    for (int round = 0; round < 20; ++round) {
        TZSEARCHLIST list;
        ASSERT_TRUE(list.Init(0, 4, TZSEARCHLIST::kEqualKeys));
        std::multimap<DWORD, DWORD> model;
        std::uniform_int_distribution<DWORD> key_of(0, 40), op_of(0, 9);
        for (DWORD step = 0; step < 400; ++step) {
            const DWORD key = key_of(random);
            const DWORD op = op_of(random);
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) +
                         " key " + std::to_string(key) + " op " + std::to_string(op));
            if (op < 6) {
                ASSERT_TRUE(list.InsertDword(key, step, 0));
                model.emplace(key, step);
            } else if (op < 8) {
                const auto it = model.upper_bound(key);
                const bool present = it != model.begin() && std::prev(it)->first == key;
                ASSERT_EQ(list.RemoveDword(key), present);
                if (present) model.erase(std::prev(it));
            } else {
                const auto [first, last] = model.equal_range(key);
                DWORD value = 0, index = 0;
                const DWORD selector = op == 8 ? TZSEARCHLIST::kFirst : TZSEARCHLIST::kLast;
                const BYTE* found = list.FindDword(key, selector, &value, &index);
                ASSERT_EQ(found != nullptr, first != last);
                const auto lower = static_cast<DWORD>(std::distance(model.begin(), first));
                if (first == last) {
                    EXPECT_EQ(index, lower);
                    continue;
                }
                const auto want = op == 8 ? first : std::prev(last);
                EXPECT_EQ(value, want->second);
                EXPECT_EQ(index, static_cast<DWORD>(std::distance(model.begin(), want)));
            }
            ASSERT_EQ(list.count(), static_cast<INT>(model.size()));
        }
        // Whole contents, element by element.
        DWORD i = 0;
        for (const auto& [key, value] : model) {
            DWORD got = 0, index = 0;
            ASSERT_NE(list.FindDword(key,
                                     i - static_cast<DWORD>(
                                             std::distance(model.begin(), model.lower_bound(key))),
                                     &got, &index),
                      nullptr);
            EXPECT_EQ(index, i);
            EXPECT_EQ(got, value);
            ++i;
        }
    }
}

}  // namespace
