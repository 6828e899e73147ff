#pragma once
// Automation values: BSTR (counted UTF-16 text), one-dimensional SAFEARRAYs, VARIANTs and the
// IDispatch interface through which script-like callers reach an object's methods by name.
#include <cstdint>

#include "platform/com/export.h"
#include "platform/com/task_memory.h"
#include "platform/com/unknown.h"

// Text whose byte length is kept in the four bytes before the first character, followed by a
// terminator; a null BSTR is an empty text.
using BSTR = OLECHAR*;

PLATFORM_COM_EXPORT BSTR SysAllocString(const OLECHAR* text);
// `length` characters from `text` (or zeros when `text` is null).
PLATFORM_COM_EXPORT BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
PLATFORM_COM_EXPORT void SysFreeString(BSTR text);
PLATFORM_COM_EXPORT UINT SysStringLen(BSTR text);
PLATFORM_COM_EXPORT UINT SysStringByteLen(BSTR text);

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using SCODE = std::int32_t;
using CY = std::int64_t;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

inline constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
inline constexpr HRESULT TYPE_E_BUFFERTOOSMALL = static_cast<HRESULT>(0x80028016u);
inline constexpr HRESULT TYPE_E_TYPEMISMATCH = static_cast<HRESULT>(0x80028CA0u);

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

// Only one dimension is made here. The element type is kept out of sight before the record.
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

class IDispatch;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        std::int64_t llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        void* byref;
        void* record[2];  // keeps the union at its full 16 bytes
    };
};
static_assert(sizeof(VARIANT) == 24);
using VARIANTARG = VARIANT;

PLATFORM_COM_EXPORT void VariantInit(VARIANT* value);
// Frees what the value owns (text, array, interface reference) and makes it VT_EMPTY.
PLATFORM_COM_EXPORT HRESULT VariantClear(VARIANT* value);
// A deep copy: texts and arrays are copied, interfaces get a reference.
PLATFORM_COM_EXPORT HRESULT VariantCopy(VARIANT* destination, const VARIANT* source);

// The bytes one element of `vt` takes in an array, or 0 for a type an array cannot hold.
// Pointer-sized elements (texts, interfaces) take a pointer's size on this machine.
PLATFORM_COM_EXPORT ULONG SafeArrayElementSize(VARTYPE vt);
PLATFORM_COM_EXPORT SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG count);
// One dimension only (null for any other count or an element type arrays cannot hold).
PLATFORM_COM_EXPORT SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
PLATFORM_COM_EXPORT HRESULT SafeArrayDestroy(SAFEARRAY* array);
PLATFORM_COM_EXPORT HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);
PLATFORM_COM_EXPORT UINT SafeArrayGetDim(SAFEARRAY* array);
PLATFORM_COM_EXPORT UINT SafeArrayGetElemsize(SAFEARRAY* array);
PLATFORM_COM_EXPORT HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
PLATFORM_COM_EXPORT HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);
PLATFORM_COM_EXPORT HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);
PLATFORM_COM_EXPORT HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
PLATFORM_COM_EXPORT HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
// Copies `value` into the element at `*index`, letting the old one go: a BSTR or an interface
// is given as itself (copied or given a reference), any other type by the address of the value.
PLATFORM_COM_EXPORT HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* index, void* value);

using DISPID = LONG;
using LCID = DWORD;

inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;

struct DISPPARAMS {
    VARIANTARG* rgvarg;  // arguments in reverse order
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    void* pfnDeferredFillIn;
    SCODE scode;
};

inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Methods reached by name: the caller asks for the ids of names, then invokes an id. There are
// no type libraries here, so GetTypeInfo answers E_NOTIMPL in every object.
class IDispatch : public IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID locale, void** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, OLECHAR** names, UINT count, LCID locale,
                                  DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, UINT* argument_error) = 0;

protected:
    ~IDispatch() = default;
};
