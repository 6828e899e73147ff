#pragma once
// CBrokerProperty: one property value on its way to or from the file-dialog component, in the
// VARIANT forms the component expects:
//   integer    VT_I4
//   double     VT_R8
//   object     VT_UNKNOWN (with a reference of its own)
//   text       a one-dimensional VT_I2 array of the UTF-16 characters and the terminator
//              (ANSI text is Windows-1252 and converted first)
//   rectangle  a one-dimensional VT_I4 array of left, top, right, bottom
//   array      a one-dimensional array of one of the element types arrays can hold
//
// Errors: a null pointer argument E_POINTER; a value of another type, element size or length
// TYPE_E_TYPEMISMATCH; a caller's buffer smaller than the array TYPE_E_BUFFERTOOSMALL with the
// needed size reported; no memory E_OUTOFMEMORY. A failed setter leaves the value as it was.
#include "platform/base/geometry.h"
#include "platform/com/variant.h"

namespace pressroom {

class CBrokerProperty {
public:
    // Holds a VARIANT of its own, cleared when the holder goes.
    CBrokerProperty();
    // Works on a VARIANT owned elsewhere, which the holder never clears.
    explicit CBrokerProperty(VARIANT* value);
    ~CBrokerProperty();
    CBrokerProperty(const CBrokerProperty&) = delete;
    CBrokerProperty& operator=(const CBrokerProperty&) = delete;

    VARIANT* variant() const { return m_value; }
    // Back to VT_EMPTY, letting go of what the value owned.
    void clear();

    HRESULT SetInteger(LONG value);
    HRESULT SetDouble(double value);
    HRESULT SetObject(IUnknown* object);
    HRESULT SetText(const char16_t* text);
    HRESULT SetText(const char* ansi_text);
    HRESULT SetRect(const RECT& rect);
    // `count` elements of type `vt` from `elements` (texts and interfaces given as themselves,
    // as a SAFEARRAY holds them); E_INVALIDARG for a type arrays cannot hold.
    HRESULT SetArray(VARTYPE vt, const void* elements, ULONG count);

    HRESULT GetInteger(LONG* value) const;
    HRESULT GetDouble(double* value) const;
    HRESULT GetRect(RECT* rect) const;
    // The characters with the terminator into `buffer` of `capacity` characters; `needed` gets
    // the characters the text takes (also when the buffer is too small).
    HRESULT GetText(char16_t* buffer, ULONG capacity, ULONG* needed) const;
    // The raw bytes of an array of `vt` elements that own nothing (numbers); `needed` gets the
    // array's size in bytes. E_INVALIDARG for elements that own texts or objects.
    HRESULT GetArray(VARTYPE vt, void* buffer, ULONG capacity, ULONG* needed) const;

private:
    // Puts `value` in place of the current one, which is cleared.
    void replace(const VARIANT& value);
    // The one-dimensional array of `vt` the value holds, or null.
    SAFEARRAY* arrayOf(VARTYPE vt) const;

    VARIANT m_own;
    VARIANT* m_value;
};

}  // namespace pressroom
