/*
 * Copies every text it is given, so nothing here points into a caller's BSTR once a setter has
 * returned.
 */
#include "settings.h"

namespace platform::pdfwriter {

namespace {

// A null BSTR becomes an empty text; taking the length from SysStringLen keeps characters after an
// embedded null.
std::u16string textOf(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : u""; }

}  // namespace

HRESULT PdfSettings::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPdfWriterSettings) {
        *out = static_cast<IPdfWriterSettings*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT PdfSettings::keep(int option, BSTR text) {
    m_texts[option] = textOf(text);
    return S_OK;
}

HRESULT PdfSettings::keep(int option, INT value) {
    m_values[option] = value;
    return S_OK;
}

// The new list replaces the old one. A negative count leaves the old list alone, while null
// strings empty it whatever the count.
HRESULT PdfSettings::setList93(INT count, const BSTR* strings) {
    if (count < 0) return E_INVALIDARG;
    m_list.clear();
    if (!strings) return S_OK;
    for (INT i = 0; i < count; ++i) m_list.push_back(textOf(strings[i]));
    return S_OK;
}

HRESULT PdfSettings::setOutputTarget(BSTR path) {
    m_target = textOf(path);
    return S_OK;
}

HRESULT PdfSettings::getOutputTarget(BSTR* path) {
    if (!path) return E_POINTER;
    *path = SysAllocStringLen(m_target.data(), static_cast<UINT>(m_target.size()));
    // The caller owns the string; an unset target gives an empty BSTR, not null.
    return *path ? S_OK : E_OUTOFMEMORY;
}

void PdfSettings::clear() {
    m_target.clear();
    m_texts.clear();
    m_values.clear();
    m_list.clear();
}

}  // namespace platform::pdfwriter
