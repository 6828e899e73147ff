#pragma once
// window.external: an object whose methods a page calls by name through IDispatch, as a browser's
// script engine does (GetIDsOfNames, then Invoke). Each method is registered with its name and a
// handler; dispatch ids follow the order of registration from 1. Names compare without regard to
// ASCII case, as the class library's automation does.
//
// The object belongs to its owner (a dialog keeps it as a member): AddRef and Release count
// references for the callers' sake but never delete it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "platform/html/export.h"

namespace platform::html {

inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);

// The arguments of one call, in the page's order (Invoke receives them reversed).
class PLATFORM_HTML_EXPORT DispatchArguments {
public:
    DispatchArguments(const DISPPARAMS* params) : m_params(params) {}
    UINT count() const { return m_params ? m_params->cArgs : 0; }
    // False when the argument is missing or of another type; a null BSTR reads as empty text.
    bool text(UINT index, std::u16string& value) const;
    // Integers of 8, 16 or 32 bits and booleans.
    bool integer(UINT index, int32_t& value) const;
    // A null BSTR, which a script never passes but a native caller may.
    bool isNullText(UINT index) const;
    // An object (IUnknown or IDispatch); the reference stays the caller's.
    bool object(UINT index, IUnknown*& value) const;

private:
    const VARIANT* at(UINT index) const;
    const DISPPARAMS* m_params;
};

// Fills `result` (when the caller wants one).
PLATFORM_HTML_EXPORT void setResult(VARIANT* result, const std::u16string& text);
PLATFORM_HTML_EXPORT void setResult(VARIANT* result, int32_t value);
PLATFORM_HTML_EXPORT void setBoolResult(VARIANT* result, bool value);

class PLATFORM_HTML_EXPORT ExternalObject : public IDispatch {
public:
    using Method = std::function<HRESULT(const DispatchArguments& arguments, VARIANT* result)>;

    ExternalObject() = default;
    ExternalObject(const ExternalObject&) = delete;
    ExternalObject& operator=(const ExternalObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID locale, void** info) override;
    HRESULT GetIDsOfNames(REFIID riid, OLECHAR** names, UINT count, LCID locale,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, UINT* argument_error) override;

protected:
    ~ExternalObject();
    // `arity` is the number of arguments the method takes: a call with another count answers
    // DISP_E_BADPARAMCOUNT, as a typed automation method does.
    void addMethod(std::u16string name, UINT arity, Method method);

private:
    struct Entry {
        std::u16string name;
        UINT arity;
        Method method;
    };
    std::vector<Entry> m_methods;
    ULONG m_references = 1;
};

}  // namespace platform::html
