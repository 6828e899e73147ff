/*
 * Keeps a text log, a set count for each property id and the last value of each, under one mutex
 * per recorder, and builds the hex and array forms of values. A property set passes through
 * noteSet, which logs it and then updates the count and value; setCount, lastSet and log read the
 * state back. Values are copied both ways, so the recorder and its callers each clear their own.
 */
#include <cstdio>
#include <cstring>
#include <new>

#include "objects.h"
#include "platform/base/text.h"

namespace fdcomponent {

std::atomic<long> g_live{0};

std::string hex(std::uintptr_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

HRESULT textVariant(const std::u16string& text, VARIANT* out) {
    // One element more for the terminator: "abc" makes an array of four.
    SAFEARRAY* array = SafeArrayCreateVector(VT_I2, 0, static_cast<ULONG>(text.size() + 1));
    if (array == nullptr) return E_OUTOFMEMORY;
    std::memcpy(array->pvData, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    VariantInit(out);
    out->vt = VT_ARRAY | VT_I2;
    out->parray = array;
    return S_OK;
}

Recorder::~Recorder() {
    for (auto& [id, value] : m_last) VariantClear(&value);
}

void Recorder::note(const std::string& line) {
    std::lock_guard guard(m_lock);
    m_log += line;
    m_log += '\n';
}

void Recorder::noteSet(DWORD id, const VARIANT* value) {
    // Must come before the guard below: note() locks the same mutex, which is not recursive.
    note("set " + hex(id));
    std::lock_guard guard(m_lock);
    ++m_counts[id];
    // A new map entry is zeroed, which is VT_EMPTY, so VariantCopy can clear it before writing.
    VARIANT& last = m_last[id];
    if (value != nullptr) VariantCopy(&last, value);
}

ULONG Recorder::setCount(DWORD id) {
    std::lock_guard guard(m_lock);
    const auto it = m_counts.find(id);
    return it == m_counts.end() ? 0 : it->second;
}

HRESULT Recorder::lastSet(DWORD id, VARIANT* value) {
    if (value == nullptr) return E_POINTER;
    VariantInit(value);
    std::lock_guard guard(m_lock);
    const auto it = m_last.find(id);
    return it == m_last.end() ? S_FALSE : VariantCopy(value, &it->second);
}

HRESULT Recorder::log(BSTR* text) {
    if (text == nullptr) return E_POINTER;
    std::lock_guard guard(m_lock);
    const std::u16string wide = platform::utf8ToUtf16(m_log);
    *text = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *text != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace fdcomponent
