/*
 * Checks that strings keep their length and terminator, and how null and oversized input is
 * answered.
 */
#include "platform/com/bstr.h"

#include <gtest/gtest.h>

#include <string>

TEST(Bstr, KeepsLengthAndEmbeddedZerosAndReadsAsZeroTerminated) {
    const char16_t text[] = u"ab\0cd";
    // The length is explicit because a scan would stop at the zero after two characters.
    BSTR s = SysAllocStringLen(text, 5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 5u);
    EXPECT_EQ(std::u16string(s, 5), std::u16string(text, 5));
    EXPECT_EQ(s[5], u'\0');
    SysFreeString(s);

    BSTR z = SysAllocString(u"target");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(SysStringLen(z), 6u);
    EXPECT_EQ(std::u16string(z), u"target");
    SysFreeString(z);

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    // Refused by the length check, before any memory is requested.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
}
