/*
 * Checks how a property holder packs text, numbers, arrays and objects into a VARIANT and reads
 * them back. A setter replaces the value held and takes its own copies or references; a getter
 * succeeds only when the stored type and shape match what it returns, with no conversion between
 * forms. Tests look at the raw variant as well as the getters, so a mistake made alike in both
 * directions would still show. The last test covers a holder placed over a caller's variant.
 */
#include "ui/broker_property.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/counted_object.h"

namespace pressroom {
namespace {

using Counted = testing_support::CountedObject;

// Reads the array's storage directly instead of through GetText, terminator included. The variant
// must hold a one-dimensional array of 2-byte elements, so callers assert its type first.
std::u16string charsOf(const VARIANT& value) {
    const auto* chars = static_cast<const char16_t*>(value.parray->pvData);
    return std::u16string(chars, value.parray->rgsabound[0].cElements);
}

TEST(BrokerProperty, TextIsAnArrayOfCharactersWithItsTerminator) {
    struct Case {
        const char* name;
        std::u16string want;
    };
    CBrokerProperty wide;
    ASSERT_EQ(wide.SetText(u"C:\\out.prn"), S_OK);
    CBrokerProperty ansi;
    ASSERT_EQ(ansi.SetText("caf\xE9 \x80"), S_OK);  // Windows-1252: e acute, euro sign
    CBrokerProperty empty;
    ASSERT_EQ(empty.SetText(u""), S_OK);
    const std::pair<CBrokerProperty*, Case> cases[] = {
        {&wide, {"utf16", std::u16string(u"C:\\out.prn") + u'\0'}},
        {&ansi, {"ansi", std::u16string(u"caf\u00E9 \u20AC") + u'\0'}},
        {&empty, {"empty", std::u16string(1, u'\0')}},
    };
    for (const auto& [property, c] : cases) {
        SCOPED_TRACE(c.name);
        const VARIANT& v = *property->variant();
        ASSERT_EQ(v.vt, VT_ARRAY | VT_I2);
        EXPECT_EQ(v.parray->cbElements, 2u);
        EXPECT_EQ(charsOf(v), c.want);

        char16_t buffer[32];
        ULONG needed = 0;
        ASSERT_EQ(property->GetText(buffer, 32, &needed), S_OK);
        EXPECT_EQ(std::u16string(buffer, needed), c.want);
        // The length counts the terminator: the ten characters of the path need 11, and an offer
        // of 10 fails yet still reports 11. Empty text needs 1, which leaves no smaller non-empty
        // buffer to try.
        if (needed > 1) {
            EXPECT_EQ(property->GetText(buffer, needed - 1, &needed), TYPE_E_BUFFERTOOSMALL);
            EXPECT_EQ(needed, c.want.size());
        }
    }
}

TEST(BrokerProperty, ReadsOnlyTheFormItWasAskedFor) {
    const LONG three[3] = {1, 2, 3};
    const LONG four[4] = {10, 20, 30, 40};
    // Eight zeros fill 16 bytes, as many as a RECT, so only the element type can refuse them as a
    // rectangle. They end in a zero, which is enough to pass as text.
    const SHORT eight[8] = {};
    const SHORT unterminated[2] = {'a', 'b'};
    struct Case {
        const char* name;
        VARTYPE vt;
        const void* elements;
        ULONG count;
        HRESULT rect, text;
    };
    const Case cases[] = {
        {"rectangle", VT_I4, four, 4, S_OK, TYPE_E_TYPEMISMATCH},
        {"12-byte rectangle", VT_I4, three, 3, TYPE_E_TYPEMISMATCH, TYPE_E_TYPEMISMATCH},
        {"16 bytes of VT_I2", VT_I2, eight, 8, TYPE_E_TYPEMISMATCH, S_OK},
        {"text without terminator", VT_I2, unterminated, 2, TYPE_E_TYPEMISMATCH,
         TYPE_E_TYPEMISMATCH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBrokerProperty property;
        ASSERT_EQ(property.SetArray(c.vt, c.elements, c.count), S_OK);
        RECT rect{};
        EXPECT_EQ(property.GetRect(&rect), c.rect);
        if (c.rect == S_OK) {
            EXPECT_EQ(rect.bottom, 40);
        }
        char16_t buffer[16];
        ULONG needed = 0;
        EXPECT_EQ(property.GetText(buffer, 16, &needed), c.text);
        LONG integer = 0;
        EXPECT_EQ(property.GetInteger(&integer), TYPE_E_TYPEMISMATCH);
    }

    CBrokerProperty number;
    ASSERT_EQ(number.SetDouble(2.5), S_OK);
    LONG integer = 0;
    EXPECT_EQ(number.GetInteger(&integer), TYPE_E_TYPEMISMATCH);
    double real = 0;
    EXPECT_EQ(number.GetDouble(&real), S_OK);
    EXPECT_EQ(real, 2.5);
    EXPECT_EQ(number.GetDouble(nullptr), E_POINTER);
    // The cast picks the UTF-16 overload; a bare nullptr would fit the narrow one too.
    EXPECT_EQ(number.SetText(static_cast<const char16_t*>(nullptr)), E_POINTER);
    EXPECT_EQ(number.variant()->vt, VT_R8) << "a failed setter keeps the value";
}

TEST(BrokerProperty, ArraysCopyWhatTheirElementsOwn) {
    Counted object;
    IUnknown* objects[2] = {&object, &object};
    CBrokerProperty property;
    ASSERT_EQ(property.SetArray(VT_UNKNOWN, objects, 2), S_OK);
    // One reference is the test's own and each of the two elements adds one, although both point
    // to the same object.
    EXPECT_EQ(object.references, 3u);
    ULONG needed = 0;
    EXPECT_EQ(property.GetArray(VT_UNKNOWN, nullptr, 0, &needed), E_INVALIDARG);

    const BSTR text = SysAllocString(u"name");
    ASSERT_EQ(property.SetArray(VT_BSTR, &text, 1), S_OK);
    EXPECT_EQ(object.references, 1u) << "the old value is let go";
    const BSTR held = static_cast<BSTR*>(property.variant()->parray->pvData)[0];
    // The array holds its own string, so the caller still has to free the one it passed in.
    EXPECT_NE(held, text);
    SysFreeString(text);

    const int not_an_element = 0;
    EXPECT_EQ(property.SetArray(36, &not_an_element, 1), E_INVALIDARG);  // VT_RECORD

    ASSERT_EQ(property.SetObject(&object), S_OK);
    EXPECT_EQ(property.variant()->vt, VT_UNKNOWN);
    EXPECT_EQ(object.references, 2u);
    property.clear();
    EXPECT_EQ(object.references, 1u);

    const LONG values[2] = {7, 8};
    ASSERT_EQ(property.SetArray(VT_I4, values, 2), S_OK);
    LONG out[2] = {};
    // Sizes here are in bytes, not elements: two LONGs need 8, so an offer of 4 is too small.
    EXPECT_EQ(property.GetArray(VT_I4, out, 4, &needed), TYPE_E_BUFFERTOOSMALL);
    EXPECT_EQ(needed, 8u);
    ASSERT_EQ(property.GetArray(VT_I4, out, 8, &needed), S_OK);
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(property.GetArray(VT_R4, out, 8, &needed), TYPE_E_TYPEMISMATCH);
}

TEST(BrokerProperty, AHolderOfAnotherVariantLeavesItToItsOwner) {
    VARIANT outside;
    VariantInit(&outside);
    {
        // The inner scope destroys the holder before the checks. The text must outlive it, and the
        // variant's owner clears it.
        CBrokerProperty property(&outside);
        ASSERT_EQ(property.SetText(u"kept"), S_OK);
    }
    ASSERT_EQ(outside.vt, VT_ARRAY | VT_I2);
    EXPECT_EQ(charsOf(outside), std::u16string(u"kept") + u'\0');
    VariantClear(&outside);
}

}  // namespace
}  // namespace pressroom
