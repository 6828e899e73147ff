// The notification wrapper: properties of one object of the component, read through its
// notification connection.
#include <cstring>
#include <string>

#include "platform/base/text.h"
#include "ui/object_broker.h"

namespace pressroom {

CBrokerNotification::CBrokerNotification(IUnknown* watched, INotifyConnection* sink)
    : m_watched(watched), m_sink(sink) {}

// The sink is told first and let go before the connection, the reverse of the order in which
// EnsureConnection obtained them.
CBrokerNotification::~CBrokerNotification() {
    // The flag is set once the two sides have been introduced, so a wrapper without a sink, or one
    // that never read a property, has no sink entry to take back. The cookie is this object's
    // address, the same one EnsureConnection gave.
    if (m_sink_connected)
        m_sink->Unadvise(reinterpret_cast<std::uintptr_t>(this), kConnectSinkSide);
    m_sink.reset();  // before the connection is told
    if (m_connection) m_connection->Unadvise(kWatchedConnectionCookie, kConnectObjectSide);
}

// The connection is made on the first property read and kept for later ones. After a failed query
// the pointer is null again, so the next read tries anew.
HRESULT CBrokerNotification::EnsureConnection() {
    if (m_connection) return S_OK;
    if (!m_watched) return E_UNEXPECTED;
    const HRESULT hr = m_watched->QueryInterface(IID_INotifyConnection, m_connection.putVoid());
    if (FAILED(hr)) {
        m_connection.detach();  // a failed query's answer holds no reference
        return hr;
    }
    if (m_sink) {
        m_connection->Advise(kConnectionCookie, kConnectObjectSide, m_sink.get());
        m_sink->Advise(reinterpret_cast<std::uintptr_t>(this), kConnectSinkSide,
                       m_connection.get());
        m_sink_connected = true;
    }
    return S_OK;
}

HRESULT CBrokerNotification::GetProperty(DWORD id, VARIANT* value) {
    if (value == nullptr) return E_POINTER;
    const HRESULT hr = EnsureConnection();
    if (FAILED(hr)) return hr;
    return m_connection->GetProperty(1, 0, 0, id, value);
}

HRESULT CBrokerNotification::GetInteger(DWORD id, LONG* value) {
    if (value == nullptr) return E_POINTER;
    // The holder owns its VARIANT and clears it on leaving, also when the type does not match.
    CBrokerProperty property;
    const HRESULT hr = GetProperty(id, property.variant());
    return FAILED(hr) ? hr : property.GetInteger(value);
}

HRESULT CBrokerNotification::GetDouble(DWORD id, double* value) {
    if (value == nullptr) return E_POINTER;
    CBrokerProperty property;
    const HRESULT hr = GetProperty(id, property.variant());
    return FAILED(hr) ? hr : property.GetDouble(value);
}

// On success the caller owns a CoTaskMemAlloc block, and the length leaves out its terminator. An
// empty text still gives a block of one byte.
HRESULT CBrokerNotification::GetText(DWORD id, char** text, ULONG* length) {
    if (text == nullptr || length == nullptr) return E_POINTER;
    *text = nullptr;
    *length = 0;
    CBrokerProperty property;
    HRESULT hr = GetProperty(id, property.variant());
    if (FAILED(hr)) return hr;
    ULONG needed = 0;
    // A size query: the text "AB" answers TYPE_E_BUFFERTOOSMALL with 3 needed.
    hr = property.GetText(nullptr, 0, &needed);
    if (hr != TYPE_E_BUFFERTOOSMALL) return FAILED(hr) ? hr : TYPE_E_TYPEMISMATCH;
    std::string ansi;
    try {
        std::u16string wide(needed, u'\0');
        hr = property.GetText(wide.data(), needed, &needed);
        if (FAILED(hr)) return hr;
        // The second GetText has checked that the last character is the terminator, so `needed` is
        // at least 1 here.
        wide.resize(needed - 1);  // the terminator
        ansi = platform::utf16ToCp1252(wide);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    auto* block = static_cast<char*>(CoTaskMemAlloc(ansi.size() + 1));
    if (block == nullptr) return E_OUTOFMEMORY;
    std::memcpy(block, ansi.c_str(), ansi.size() + 1);
    *text = block;
    *length = static_cast<ULONG>(ansi.size());
    return S_OK;
}

}  // namespace pressroom
