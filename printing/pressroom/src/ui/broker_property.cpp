/*
 * Packs single values into a VARIANT and takes them out again with strict type checks. A setter
 * builds the complete new value first and hands it to replace() as its last step, so a failure on
 * the way costs nothing. The array getters share one path: arrayOf() checks the array, GetArray()
 * copies its bytes, and GetRect() and GetText() add their own length and terminator rules.
 * Everything goes through m_value, which points at m_own or at the caller's VARIANT, while the
 * destructor clears m_own alone.
 */
#include "ui/broker_property.h"

#include <cstring>
#include <string>

#include "platform/base/text.h"

namespace pressroom {
namespace {

constexpr ULONG kRectBytes = 4 * sizeof(LONG);

// Element types whose bytes are the value itself.
bool ownsNothing(VARTYPE vt) {
    // The bytes of these four types are or contain pointers, and a plain byte copy would duplicate
    // them without a reference or allocation behind the copy.
    return vt != VT_BSTR && vt != VT_UNKNOWN && vt != VT_DISPATCH && vt != VT_VARIANT;
}

// A value of type `vt` whose contents the caller fills in.
VARIANT empty(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

// The array has one element more than the text, so "AB" makes three. `out` is written only once
// the array exists.
HRESULT textVariant(std::u16string_view text, VARIANT* out) {
    const auto count = static_cast<ULONG>(text.size() + 1);
    SAFEARRAY* array = SafeArrayCreateVector(VT_I2, 0, count);
    if (array == nullptr) return E_OUTOFMEMORY;
    auto* chars = static_cast<char16_t*>(array->pvData);
    std::memcpy(chars, text.data(), text.size() * sizeof(char16_t));
    chars[text.size()] = 0;
    *out = empty(VT_ARRAY | VT_I2);
    out->parray = array;
    return S_OK;
}

}  // namespace

CBrokerProperty::CBrokerProperty() : m_value(&m_own) { VariantInit(&m_own); }

// m_own is unused here but still initialised, because the destructor clears it in either case.
CBrokerProperty::CBrokerProperty(VARIANT* value) : m_value(value) { VariantInit(&m_own); }

CBrokerProperty::~CBrokerProperty() { VariantClear(&m_own); }

void CBrokerProperty::clear() {
    if (m_value != nullptr) VariantClear(m_value);
}

// The copy is bitwise, so the array or reference in `value` now belongs to the holder and the
// caller must not clear its own VARIANT. m_value must not be null.
void CBrokerProperty::replace(const VARIANT& value) {
    clear();
    *m_value = value;
}

HRESULT CBrokerProperty::SetInteger(LONG value) {
    if (m_value == nullptr) return E_POINTER;
    VARIANT v = empty(VT_I4);
    v.lVal = value;
    replace(v);
    return S_OK;
}

HRESULT CBrokerProperty::SetDouble(double value) {
    if (m_value == nullptr) return E_POINTER;
    VARIANT v = empty(VT_R8);
    v.dblVal = value;
    replace(v);
    return S_OK;
}

HRESULT CBrokerProperty::SetObject(IUnknown* object) {
    if (m_value == nullptr || object == nullptr) return E_POINTER;
    // The reference is taken before the old value is cleared: if the same object is already held,
    // clearing first could destroy it.
    object->AddRef();
    VARIANT v = empty(VT_UNKNOWN);
    v.punkVal = object;
    replace(v);
    return S_OK;
}

HRESULT CBrokerProperty::SetText(const char16_t* text) {
    if (m_value == nullptr || text == nullptr) return E_POINTER;
    VARIANT v;
    const HRESULT hr = textVariant(text, &v);
    if (FAILED(hr)) return hr;
    replace(v);
    return S_OK;
}

HRESULT CBrokerProperty::SetText(const char* ansi_text) {
    if (m_value == nullptr || ansi_text == nullptr) return E_POINTER;
    std::u16string text;
    try {
        text = platform::cp1252ToUtf16(ansi_text);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    VARIANT v;
    const HRESULT hr = textVariant(text, &v);
    if (FAILED(hr)) return hr;
    replace(v);
    return S_OK;
}

HRESULT CBrokerProperty::SetRect(const RECT& rect) {
    const LONG sides[4] = {rect.left, rect.top, rect.right, rect.bottom};
    return SetArray(VT_I4, sides, 4);
}

// A null `elements` is accepted with a count of 0 and gives an empty array.
HRESULT CBrokerProperty::SetArray(VARTYPE vt, const void* elements, ULONG count) {
    if (m_value == nullptr || (elements == nullptr && count != 0)) return E_POINTER;
    const ULONG size = SafeArrayElementSize(vt);
    if (size == 0) return E_INVALIDARG;
    SAFEARRAY* array = SafeArrayCreateVector(vt, 0, count);
    if (array == nullptr) return E_OUTOFMEMORY;
    const auto* from = static_cast<const BYTE*>(elements);
    for (ULONG i = 0; i < count; ++i) {
        const BYTE* element = from + std::size_t{i} * size;
        // Texts and interfaces go in as themselves, everything else by address.
        void* given = ownsNothing(vt) || vt == VT_VARIANT
                          ? const_cast<BYTE*>(element)
                          : *reinterpret_cast<void* const*>(element);
        const LONG index = static_cast<LONG>(i);
        // The array stores a copy of its own: texts are duplicated and interfaces get a reference,
        // so the caller keeps what it passed.
        const HRESULT hr = SafeArrayPutElement(array, &index, given);
        if (FAILED(hr)) {
            // This also releases the elements already put in; the current value has not been
            // touched yet.
            SafeArrayDestroy(array);
            return hr;
        }
    }
    VARIANT v = empty(static_cast<VARTYPE>(VT_ARRAY | vt));
    v.parray = array;
    replace(v);
    return S_OK;
}

HRESULT CBrokerProperty::GetInteger(LONG* value) const {
    if (m_value == nullptr || value == nullptr) return E_POINTER;
    // Nothing is converted: a VT_I2 or VT_R8 value is a mismatch too.
    if (m_value->vt != VT_I4) return TYPE_E_TYPEMISMATCH;
    *value = m_value->lVal;
    return S_OK;
}

HRESULT CBrokerProperty::GetDouble(double* value) const {
    if (m_value == nullptr || value == nullptr) return E_POINTER;
    if (m_value->vt != VT_R8) return TYPE_E_TYPEMISMATCH;
    *value = m_value->dblVal;
    return S_OK;
}

// The VARIANT's tag is not enough: the array's own record of its type and element size must agree,
// since GetArray sizes its copy by them. m_value must not be null.
SAFEARRAY* CBrokerProperty::arrayOf(VARTYPE vt) const {
    if (m_value->vt != (VT_ARRAY | vt) || m_value->parray == nullptr) return nullptr;
    SAFEARRAY* array = m_value->parray;
    VARTYPE held = VT_EMPTY;
    if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &held)) || held != vt ||
        SafeArrayGetElemsize(array) != SafeArrayElementSize(vt))
        return nullptr;
    return array;
}

HRESULT CBrokerProperty::GetArray(VARTYPE vt, void* buffer, ULONG capacity, ULONG* needed) const {
    if (m_value == nullptr || needed == nullptr) return E_POINTER;
    *needed = 0;
    if (SafeArrayElementSize(vt) == 0 || !ownsNothing(vt)) return E_INVALIDARG;
    SAFEARRAY* array = arrayOf(vt);
    if (array == nullptr) return TYPE_E_TYPEMISMATCH;
    // Multiplied in 64 bits: 0x40000000 elements of 4 bytes would wrap to 0 in 32.
    const std::uint64_t bytes =
        std::uint64_t{array->rgsabound[0].cElements} * SafeArrayGetElemsize(array);
    if (bytes > 0xFFFFFFFFu) return TYPE_E_TYPEMISMATCH;
    *needed = static_cast<ULONG>(bytes);
    // `needed` is already set, so four VT_I4 elements with a capacity of 12 report 16. An empty
    // array passes even with a null buffer.
    if (capacity < bytes) return TYPE_E_BUFFERTOOSMALL;
    if (bytes != 0) {
        if (buffer == nullptr) return E_POINTER;
        std::memcpy(buffer, array->pvData, bytes);
    }
    return S_OK;
}

HRESULT CBrokerProperty::GetRect(RECT* rect) const {
    if (m_value == nullptr || rect == nullptr) return E_POINTER;
    LONG sides[4] = {};
    ULONG needed = 0;
    const HRESULT hr = GetArray(VT_I4, sides, kRectBytes, &needed);
    // Exactly four sides: a shorter or longer array is another type of value.
    if (hr == TYPE_E_BUFFERTOOSMALL || (SUCCEEDED(hr) && needed != kRectBytes))
        return TYPE_E_TYPEMISMATCH;
    if (FAILED(hr)) return hr;
    *rect = {sides[0], sides[1], sides[2], sides[3]};
    return S_OK;
}

HRESULT CBrokerProperty::GetText(char16_t* buffer, ULONG capacity, ULONG* needed) const {
    if (m_value == nullptr || needed == nullptr) return E_POINTER;
    ULONG bytes = 0;
    // Characters become bytes. The limit is the largest even 32-bit number, because doubling
    // 0x80000000 would wrap to 0.
    const ULONG byte_capacity = capacity > 0x7FFFFFFFu ? 0xFFFFFFFEu : capacity * 2;
    const HRESULT hr = GetArray(VT_I2, buffer, byte_capacity, &bytes);
    *needed = bytes / sizeof(char16_t);
    // The count is stored before this return so that a size query with a small buffer still learns
    // it.
    if (FAILED(hr)) return hr;
    // A text always ends in its terminator; an array without one is not a text.
    if (*needed == 0 || buffer[*needed - 1] != 0) return TYPE_E_TYPEMISMATCH;
    return S_OK;
}

}  // namespace pressroom
