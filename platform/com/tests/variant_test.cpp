/*
 * Tests the automation types from the bottom up: GUID text, counted strings, one-dimensional safe
 * arrays, variants and task memory. The common thread is ownership: containers copy strings and
 * nested arrays and take references on objects, and destroying or clearing them gives these back.
 * Object counts show this directly, while strings and arrays are compared by address and content.
 * Values written straight into pvData are not copied, so the container takes over what the test
 * put there.
 */
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/com/task_memory.h"
#include "testing/counted_object.h"

namespace {

using Counted = testing_support::CountedObject;

// Takes the length from the string itself rather than stopping at a zero, so embedded zeros
// survive the comparison.
std::u16string text(BSTR value) { return std::u16string(value, SysStringLen(value)); }

TEST(GuidText, RoundTripsAndRefusesMalformedText) {
    const CLSID dialog = {
        0x66400102, 0x59BB, 0x4288, {0xBB, 0xAE, 0xD6, 0x1D, 0xEB, 0x65, 0x5A, 0x16}};
    OLECHAR buffer[39] = {};
    // The text has 32 digits, 4 hyphens and 2 braces, 38 characters, and the terminator makes 39.
    // The result counts the terminator, and a buffer of 38 yields 0.
    ASSERT_EQ(StringFromGUID2(dialog, buffer, 39), 39);
    EXPECT_EQ(std::u16string(buffer), u"{66400102-59BB-4288-BBAE-D61DEB655A16}");
    EXPECT_EQ(StringFromGUID2(dialog, buffer, 38), 0);

    CLSID read{};
    // Lower-case digits must read back as the same identifier although the writer produces upper
    // case.
    ASSERT_EQ(CLSIDFromString(u"{66400102-59bb-4288-bbae-d61deb655a16}", &read), S_OK);
    EXPECT_EQ(read, dialog);
    // The malformed texts include one without braces, one a digit short, one with a trailing
    // character, one with a non-hexadecimal digit and one with a wrong separator.
    for (const char16_t* bad :
         {u"66400102-59BB-4288-BBAE-D61DEB655A16", u"{66400102-59BB-4288-BBAE-D61DEB655A1}",
          u"{66400102-59BB-4288-BBAE-D61DEB655A16}x", u"{6640010G-59BB-4288-BBAE-D61DEB655A16}",
          u"{66400102+59BB-4288-BBAE-D61DEB655A16}", u""}) {
        SCOPED_TRACE(std::string(bad, bad + std::char_traits<char16_t>::length(bad)));
        EXPECT_EQ(CLSIDFromString(bad, &read), CO_E_CLASSSTRING);
    }
}

TEST(Bstr, KeepsItsLengthAndEmbeddedZeros) {
    const OLECHAR chars[] = {u'a', 0, u'b'};
    const BSTR value = SysAllocStringLen(chars, 3);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(SysStringLen(value), 3u);
    EXPECT_EQ(SysStringByteLen(value), 6u);
    EXPECT_EQ(value[3], 0);  // terminated past the counted characters
    EXPECT_EQ(text(value), std::u16string(chars, 3));
    SysFreeString(value);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
}

TEST(SafeArray, ElementSizesFollowTheTypeAndOthersAreRefused) {
    // A size of 0 marks a type that cannot be an element, for which creating the vector must
    // return null as well.
    const struct {
        VARTYPE vt;
        ULONG size;
    } table[] = {{VT_UI1, 1},
                 {VT_I2, 2},
                 {VT_BOOL, 2},
                 {VT_I4, 4},
                 {VT_R4, 4},
                 {VT_ERROR, 4},
                 {VT_R8, 8},
                 {VT_CY, 8},
                 {VT_DATE, 8},
                 {VT_BSTR, sizeof(void*)},
                 {VT_UNKNOWN, sizeof(void*)},
                 {VT_DISPATCH, sizeof(void*)},
                 {VT_VARIANT, sizeof(VARIANT)},
                 {VT_EMPTY, 0},
                 {VT_NULL, 0},
                 {VT_ARRAY, 0}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.vt);
        EXPECT_EQ(SafeArrayElementSize(row.vt), row.size);
        SAFEARRAY* array = SafeArrayCreateVector(row.vt, 0, 3);
        EXPECT_EQ(array != nullptr, row.size != 0);
        if (array != nullptr) {
            EXPECT_EQ(SafeArrayGetElemsize(array), row.size);
            VARTYPE vt = VT_EMPTY;
            EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
            EXPECT_EQ(vt, row.vt);
            EXPECT_EQ(SafeArrayDestroy(array), S_OK);
        }
    }
    // Both bounds are valid in themselves; the array is refused because it has two dimensions.
    const SAFEARRAYBOUND two[2] = {{2, 0}, {2, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 2, two), nullptr);
}

TEST(SafeArray, BoundsLocksAndDeepCopies) {
    // The lower bound is 5 with two elements, so the upper bound is 5 + 2 - 1 = 6. Dimensions are
    // numbered from 1, which makes dimension 2 a bad index for a vector.
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 5, 2);
    ASSERT_NE(array, nullptr);
    LONG low = 0, high = 0;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &low), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &high), S_OK);
    EXPECT_EQ(low, 5);
    EXPECT_EQ(high, 6);
    EXPECT_EQ(SafeArrayGetLBound(array, 2, &low), DISP_E_BADINDEX);

    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    // Direct access counts slots from 0 whatever the lower bound, so slot 1 is the element with
    // index 6. The array now owns this string and frees it when destroyed.
    static_cast<BSTR*>(data)[1] = SysAllocString(u"second");
    // A refused destroy must leave the array intact, since the test goes on to unlock, copy and
    // read it.
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnaccessData(array), S_OK);
    // The single lock is already gone, so a second unlock is an error rather than a count below
    // zero.
    EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
    const BSTR original = static_cast<BSTR*>(array->pvData)[1];
    const BSTR copied = static_cast<BSTR*>(copy->pvData)[1];
    EXPECT_NE(copied, original);
    EXPECT_EQ(text(copied), u"second");
    EXPECT_EQ(static_cast<BSTR*>(copy->pvData)[0], nullptr);
    // Both free their own texts (the sanitizer's leak check sees any left).
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

TEST(SafeArray, PutElementCopiesAndLetsTheOldValueGo) {
    Counted first, second;
    SAFEARRAY* objects = SafeArrayCreateVector(VT_UNKNOWN, 1, 1);
    ASSERT_NE(objects, nullptr);
    const LONG one = 1, two = 2;
    ASSERT_EQ(SafeArrayPutElement(objects, &one, &first), S_OK);
    // Overwriting the element releases the first object, 2 back to 1, and takes a reference on the
    // second, 1 to 2. The array's destruction then returns the second to 1.
    ASSERT_EQ(SafeArrayPutElement(objects, &one, &second), S_OK);
    EXPECT_EQ(first.references, 1u);
    EXPECT_EQ(second.references, 2u);
    EXPECT_EQ(SafeArrayPutElement(objects, &two, &first), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(objects), S_OK);
    EXPECT_EQ(second.references, 1u);

    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 1);
    ASSERT_NE(texts, nullptr);
    const BSTR given = SysAllocString(u"kept by the caller");
    const LONG zero = 0;
    // The string goes in as the BSTR itself, not as a pointer to it, and the array stores its own
    // copy. The caller therefore still has to free the one it passed.
    ASSERT_EQ(SafeArrayPutElement(texts, &zero, given), S_OK);
    EXPECT_NE(static_cast<BSTR*>(texts->pvData)[0], given);
    EXPECT_EQ(text(static_cast<BSTR*>(texts->pvData)[0]), u"kept by the caller");
    SysFreeString(given);
    EXPECT_EQ(SafeArrayDestroy(texts), S_OK);

    SAFEARRAY* numbers = SafeArrayCreateVector(VT_R8, -1, 2);
    ASSERT_NE(numbers, nullptr);
    double value = 2.5;
    const LONG minus_one = -1;
    // Plain values are passed by address, unlike strings and interface pointers. With a lower
    // bound of -1, index -1 lands in slot 0.
    ASSERT_EQ(SafeArrayPutElement(numbers, &minus_one, &value), S_OK);
    EXPECT_EQ(static_cast<double*>(numbers->pvData)[0], 2.5);
    EXPECT_EQ(SafeArrayDestroy(numbers), S_OK);
}

TEST(Variant, CopyAndClearOwnWhatTheyHold) {
    Counted object;
    VARIANT unknown;
    VariantInit(&unknown);
    unknown.vt = VT_UNKNOWN;
    unknown.punkVal = &object;
    object.AddRef();  // the variant's reference
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &unknown), S_OK);
    EXPECT_EQ(object.references, 3u);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(VariantClear(&unknown), S_OK);
    EXPECT_EQ(object.references, 1u);
    EXPECT_EQ(unknown.vt, VT_EMPTY);

    // A text as the array of characters with its terminator, inside a variant array of arrays.
    SAFEARRAY* chars = SafeArrayCreateVector(VT_I2, 0, 3);
    ASSERT_NE(chars, nullptr);
    static_cast<SHORT*>(chars->pvData)[0] = 'h';
    static_cast<SHORT*>(chars->pvData)[1] = 'i';
    SAFEARRAY* outer = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    ASSERT_NE(outer, nullptr);
    VARIANT& element = static_cast<VARIANT*>(outer->pvData)[0];
    element.vt = VT_ARRAY | VT_I2;
    // Ownership nests from here: the element owns chars, outer owns the element and holder will
    // own outer. One VariantClear on holder frees all of it, so neither array is destroyed
    // separately.
    element.parray = chars;
    VARIANT holder;
    VariantInit(&holder);
    holder.vt = VT_ARRAY | VT_VARIANT;
    holder.parray = outer;
    VARIANT deep;
    VariantInit(&deep);
    ASSERT_EQ(VariantCopy(&deep, &holder), S_OK);
    const VARIANT& inner = static_cast<VARIANT*>(deep.parray->pvData)[0];
    // A different address proves that the inner array was duplicated too. If it were shared,
    // clearing both variants would free it twice.
    EXPECT_NE(inner.parray, chars);
    EXPECT_EQ(static_cast<SHORT*>(inner.parray->pvData)[1], 'i');
    EXPECT_EQ(VariantClear(&holder), S_OK);
    EXPECT_EQ(VariantClear(&deep), S_OK);
}

TEST(TaskMemory, BlocksCrossModulesAndGrow) {
    auto* block = static_cast<char*>(CoTaskMemAlloc(4));
    ASSERT_NE(block, nullptr);
    // Four bytes take the three letters and the terminator, filling the block exactly.
    std::memcpy(block, "abc", 4);
    // Growing may move the block, so the old pointer is replaced by the result and only the new
    // one is freed.
    block = static_cast<char*>(CoTaskMemRealloc(block, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abc");
    CoTaskMemFree(block);
    CoTaskMemFree(nullptr);
}

}  // namespace
