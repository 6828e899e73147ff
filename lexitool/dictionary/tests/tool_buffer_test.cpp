/*
 * Pins down the memory rules of qyToolBuffer in its two forms: an owned block from the task
 * allocator, which may grow, and an external block of the caller's, which keeps its size and takes
 * only what fits. Construction, Assign, SetData and SetLength are each driven past the block's
 * limits. CoTaskMemDidAlloc tells the two forms apart and shows when an owned block has been
 * released.
 */
#include "lexitool/dictionary/tool_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/com/task_memory.h"

namespace {

using lexitool::dictionary::kCountryUK;
using lexitool::dictionary::kLanguageEnglish;
using lexitool::dictionary::qyToolBuffer;

// Building a string from a null pointer is undefined, so a buffer without a block reads as empty.
// The explicit length means no terminator is needed.
std::string bytesOf(const qyToolBuffer& b) {
    return b.Data() == nullptr ? std::string()
                               : std::string(static_cast<const char*>(b.Data()),
                                             static_cast<std::size_t>(b.Length()));
}

TEST(ToolBuffer, LetterCodes) {
    // The first letter sits in the low byte: 0x4E45 is 'E' (0x45) with 'N' (0x4E) above it.
    EXPECT_EQ(kLanguageEnglish, 0x4E45);
    EXPECT_EQ(lexitool::dictionary::kCountryUS, 0x5355);
    EXPECT_EQ(kCountryUK, 0x4B55);
}

TEST(ToolBuffer, ConstructOwnedAndExternal) {
    char host[8] = "abcdefg";
    // The wanted values follow from the form. An owned block takes the larger of capacity and
    // length, so 2 and 5 give 5. An external one cuts the length to the capacity, so 4 and 7 give
    // 4. Negative sizes count as 0.
    struct Case {
        const char* name;
        const void* data;
        std::int32_t external, capacity, length;
        std::int32_t wantCapacity, wantLength;
        bool ownsBlock;
    };
    const Case cases[] = {
        {"owned copies", "hello", 0, 8, 5, 8, 5, true},
        {"owned grows to the length", "hello", 0, 2, 5, 5, 5, true},
        {"owned without data keeps a zeroed block", nullptr, 0, 4, 0, 4, 0, true},
        {"owned of no size", nullptr, 0, 0, 0, 0, 0, false},
        {"negative capacity is none", nullptr, 0, -5, -1, 0, 0, false},
        {"external points at the caller", host, 1, 8, 3, 8, 3, false},
        {"external length cut to its capacity", host, 1, 4, 7, 4, 4, false},
        {"external without memory holds nothing", nullptr, 1, 16, 16, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qyToolBuffer b(c.data, c.external, c.capacity, c.length, 0x20, kLanguageEnglish,
                             kCountryUK);
        EXPECT_EQ(b.Capacity(), c.wantCapacity);
        EXPECT_EQ(b.Length(), c.wantLength);
        // The allocator answers 0 for a foreign block and -1 for null; comparing with 1 makes both
        // count as not owned.
        EXPECT_EQ(CoTaskMemDidAlloc(b.Data()) == 1, c.ownsBlock);
        EXPECT_EQ(b.Type(), 0x20u);
        EXPECT_EQ(b.Country(), kCountryUK);
        if (c.external != 0 && c.data != nullptr) {
            EXPECT_EQ(b.Data(), c.data);
        }
        if (c.data != nullptr && c.external == 0) {
            EXPECT_EQ(bytesOf(b), std::string(static_cast<const char*>(c.data), c.wantLength));
        }
    }
}

TEST(ToolBuffer, AssignKeepsWithinEveryBlock) {
    char host[4] = {'w', 'x', 'y', 'z'};
    // A source of capacity 0 passes only type, language and country.
    {
        qyToolBuffer dest("keep", 0, 4, 4, 1, 0, 0);
        const qyToolBuffer empty(nullptr, 0, 0, 0, 0x20, kLanguageEnglish, kCountryUK);
        EXPECT_EQ(dest.Assign(empty), 0);
        EXPECT_EQ(bytesOf(dest), "keep");
        EXPECT_EQ(dest.Type(), 0x20u);
        EXPECT_EQ(dest.Language(), kLanguageEnglish);
    }
    // An external destination takes at most its capacity.
    {
        qyToolBuffer dest(host, 1, 4, 0, 0, 0, 0);
        const qyToolBuffer source("abcdefghijkl", 0, 12, 12, 0x20, 0, 0);
        // Cutting 12 bytes to 4 still answers 0, so a caller learns of the cut only from Length().
        EXPECT_EQ(dest.Assign(source), 0);
        EXPECT_EQ(dest.Length(), 4);
        EXPECT_EQ(std::string(host, 4), "abcd");
    }
    // An owned destination too small takes a block of the source's capacity.
    {
        qyToolBuffer dest("ab", 0, 2, 2, 0, 0, 0);
        const qyToolBuffer source("abcdef", 0, 10, 6, 0x20, 0, 0);
        EXPECT_EQ(dest.Assign(source), 0);
        // The new block follows the source's capacity of 10, not its 6 bytes of data.
        EXPECT_EQ(dest.Capacity(), 10);
        EXPECT_EQ(bytesOf(dest), "abcdef");
        EXPECT_EQ(CoTaskMemDidAlloc(dest.Data()), 1);
    }
    // A length word set past the block is kept within it, so no copy reads beyond the source.
    {
        qyToolBuffer source("abcd", 0, 4, 4, 0, 0, 0);
        source.SetLength(1000);
        // Lengths are held between 0 and the capacity: 1000 becomes 4 and -3 becomes 0.
        EXPECT_EQ(source.Length(), 4);
        source.SetLength(-3);
        EXPECT_EQ(source.Length(), 0);
        source.SetLength(2);
        const qyToolBuffer copy(source);
        EXPECT_EQ(bytesOf(copy), "ab");
    }
}

TEST(ToolBuffer, SetDataCutsExternalAndGrowsOwned) {
    char host[3] = {};
    qyToolBuffer external(host, 1, 3, 0, 0, 0, 0);
    EXPECT_EQ(external.SetData("abcdef", 6), 0);
    EXPECT_EQ(external.Length(), 3);
    EXPECT_EQ(std::string(host, 3), "abc");

    qyToolBuffer owned(nullptr, 0, 2, 0, 0, 0, 0);
    EXPECT_EQ(owned.SetData("abcdef", 6), 0);
    EXPECT_EQ(owned.Capacity(), 6);
    EXPECT_EQ(bytesOf(owned), "abcdef");
    // A negative length counts as 0 and empties the buffer, whatever the data pointer holds.
    EXPECT_EQ(owned.SetData("xy", -4), 0);
    EXPECT_EQ(owned.Length(), 0);
}

TEST(ToolBuffer, FreesOnlyTaskAllocatorBlocks) {
    void* block = nullptr;
    {
        const qyToolBuffer owned("abc", 0, 3, 3, 0, 0, 0);
        // The address is kept past the owner's scope only to ask the allocator about it; the
        // memory itself must not be read after that.
        block = owned.Data();
        EXPECT_EQ(CoTaskMemDidAlloc(block), 1);
    }
    EXPECT_EQ(CoTaskMemDidAlloc(block), 0);
    int stack = 0;
    EXPECT_EQ(CoTaskMemDidAlloc(&stack), 0);
    EXPECT_EQ(CoTaskMemDidAlloc(nullptr), -1);
}

}  // namespace
