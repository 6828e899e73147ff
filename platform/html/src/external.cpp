/*
 * Implements an IDispatch object whose methods are registered at run time, together with helpers
 * to read arguments and write results. A caller first asks for a method's id by name, then invokes
 * that id. Invoke checks the id, the call kind and the argument count before it runs the
 * registered function, which reads its arguments by position and sets the result itself.
 */
#include "platform/html/external.h"

#include <cstring>

#include "platform/base/text.h"

namespace platform::html {
namespace {

bool sameName(std::u16string_view a, const OLECHAR* b) {
    return platform::asciiEqualIgnoringCase(a, std::u16string_view(b));
}

}  // namespace

// Index 0 is the first argument as the script wrote it, though COM stores them last first: with
// three arguments, index 0 reads rgvarg[2]. The bounds check comes first, so the unsigned
// subtraction cannot wrap. The returned pointer is borrowed from the call.
const VARIANT* DispatchArguments::at(UINT index) const {
    if (!m_params || index >= m_params->cArgs || !m_params->rgvarg) return nullptr;
    const VARIANT* value = &m_params->rgvarg[m_params->cArgs - 1 - index];
    // A script passes variables by reference.
    if (value->vt == (VT_VARIANT | VT_BYREF) && value->byref) {
        value = static_cast<const VARIANT*>(value->byref);
    }
    return value;
}

// Accepts only a BSTR and converts nothing; on false, `value` is unchanged. A null BSTR reads as
// an empty text, and isNullText tells the two apart.
bool DispatchArguments::text(UINT index, std::u16string& value) const {
    const VARIANT* argument = at(index);
    if (!argument || argument->vt != VT_BSTR) return false;
    value = argument->bstrVal ? std::u16string(argument->bstrVal, SysStringLen(argument->bstrVal))
                              : std::u16string();
    return true;
}

bool DispatchArguments::isNullText(UINT index) const {
    const VARIANT* argument = at(index);
    return argument && argument->vt == VT_BSTR && argument->bstrVal == nullptr;
}

// The pointer is borrowed: no reference is added, so a method that keeps it must call AddRef. It
// may be null even when true is returned.
bool DispatchArguments::object(UINT index, IUnknown*& value) const {
    const VARIANT* argument = at(index);
    if (!argument) return false;
    if (argument->vt == VT_UNKNOWN) {
        value = argument->punkVal;
        return true;
    }
    if (argument->vt == VT_DISPATCH) {
        value = argument->pdispVal;
        return true;
    }
    return false;
}

bool DispatchArguments::integer(UINT index, int32_t& value) const {
    const VARIANT* argument = at(index);
    if (!argument) return false;
    switch (argument->vt) {
        case VT_I4:
            value = argument->lVal;
            return true;
        case VT_I2:
            value = argument->iVal;
            return true;
        case VT_UI1:
            value = argument->bVal;
            return true;
        case VT_BOOL:
            // VARIANT_TRUE is -1, so it is turned into 1 here.
            value = argument->boolVal ? 1 : 0;
            return true;
        default:
            return false;
    }
}

void setResult(VARIANT* result, const std::u16string& text) {
    if (!result) return;
    // VariantInit does not free what was there, so `result` must not hold a string or object on
    // entry. The new BSTR belongs to the caller, who frees it with VariantClear.
    VariantInit(result);
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

void setResult(VARIANT* result, int32_t value) {
    if (!result) return;
    VariantInit(result);
    result->vt = VT_I4;
    result->lVal = value;
}

void setBoolResult(VARIANT* result, bool value) {
    if (!result) return;
    VariantInit(result);
    result->vt = VT_BOOL;
    result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

ExternalObject::~ExternalObject() = default;

// The position in m_methods fixes the method's id, so entries may be appended but not reordered
// once ids were handed out. If two names are equal, the earlier one is found.
void ExternalObject::addMethod(std::u16string name, UINT arity, Method method) {
    m_methods.push_back({std::move(name), arity, std::move(method)});
}

HRESULT ExternalObject::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG ExternalObject::AddRef() { return ++m_references; }

// The count stops at 1 and the object does not delete itself: from 2 it goes to 1 and then stays
// there. Its lifetime is up to its owner, not to the references held.
ULONG ExternalObject::Release() { return m_references > 1 ? --m_references : 1; }

HRESULT ExternalObject::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT ExternalObject::GetTypeInfo(UINT, LCID, void** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT ExternalObject::GetIDsOfNames(REFIID, OLECHAR** names, UINT count, LCID, DISPID* ids) {
    // The ids are set to -1, DISPID_UNKNOWN, before the search, so names that are not found are
    // marked as COM expects.
    if (!names || !ids || count == 0) return E_POINTER;
    // Only the method's own name is known; named arguments are not.
    for (UINT i = 0; i < count; ++i) ids[i] = -1;
    if (!names[0]) return DISP_E_UNKNOWNNAME;
    for (std::size_t i = 0; i < m_methods.size(); ++i) {
        if (sameName(m_methods[i].name, names[0])) {
            // Ids start at 1, as 0 is reserved for an object's default member; Invoke subtracts
            // the 1 again.
            ids[0] = static_cast<DISPID>(i + 1);
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT ExternalObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO*, UINT* argument_error) {
    if (id < 1 || static_cast<std::size_t>(id) > m_methods.size()) return DISP_E_MEMBERNOTFOUND;
    // Only the method bit is required, so a call that also carries the property-get flag is
    // accepted.
    if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
    if (params && params->cNamedArgs != 0) return DISP_E_BADPARAMCOUNT;
    const Entry& entry = m_methods[static_cast<std::size_t>(id - 1)];
    const DispatchArguments arguments(params);
    // The count must match exactly; there are no optional arguments.
    if (arguments.count() != entry.arity) return DISP_E_BADPARAMCOUNT;
    // Cleared before the call, so a method that sets nothing returns VT_EMPTY.
    if (result) VariantInit(result);
    const HRESULT outcome = entry.method(arguments, result);
    if (outcome == DISP_E_TYPEMISMATCH && argument_error) *argument_error = 0;
    return outcome;
}

}  // namespace platform::html
