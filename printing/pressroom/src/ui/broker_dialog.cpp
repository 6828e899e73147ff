// The dialog wrapper: one dialog object of the component, the caller's sink connected to it.
#include <algorithm>
#include <memory>
#include <new>

#include "foundation/module_state.h"
#include "ui/object_broker.h"

namespace pressroom {
namespace {

// Text ids the component knows under other numbers.
DWORD sentTextId(DWORD id) {
    // Only setTextAs translates ids, so a text set as 0x33000 is sent as 0x22009, while
    // GetProperty and a direct SetProperty use the id as the caller gave it.
    switch (id) {
        case 0x2200B:
            return 0x22024;
        case 0x33000:
            return 0x22009;
        default:
            return id;
    }
}

std::uintptr_t keyOf(const void* wrapper) { return reinterpret_cast<std::uintptr_t>(wrapper); }

}  // namespace

CBrokerDialog::CBrokerDialog(IFileDialogObject* object, INotifyConnection* sink)
    : m_sink(sink), m_object(object) {
    // With an object already given, the sink is connected here. Otherwise Create does it once it
    // has made the object.
    if (m_object != nullptr) connectSink();
}

CBrokerDialog::~CBrokerDialog() {
    // Undoes connectSink in both directions: the sink forgets the object's connection first, then
    // the object is told to drop the sink. The flag is set only when both pointers were present,
    // so neither needs a null test here. The object's connection interface is queried again
    // because connectSink does not keep it.
    if (m_sink_connected) m_sink->Unadvise(keyOf(this), kConnectSinkSide);
    m_sink.reset();
    if (m_sink_connected) {
        platform::com::ComPtr<INotifyConnection> connection;
        if (SUCCEEDED(m_object->QueryInterface(IID_INotifyConnection, connection.putVoid())))
            connection->Unadvise(kConnectionCookie, kConnectObjectSide);
    }
}

void CBrokerDialog::connectSink() {
    // Links the two sides at most once. An object that does not offer INotifyConnection leaves the
    // wrapper unconnected, and the dialog still works without notifications.
    if (m_object == nullptr || m_sink == nullptr || m_sink_connected) return;
    platform::com::ComPtr<INotifyConnection> connection;
    if (FAILED(m_object->QueryInterface(IID_INotifyConnection, connection.putVoid()))) return;
    connection->Advise(kConnectionCookie, kConnectObjectSide, m_sink.get());
    m_sink->Advise(keyOf(this), kConnectSinkSide, connection.get());
    m_sink_connected = true;
}

HRESULT CBrokerDialog::Create(const char16_t* initial_text) {
    // S_FALSE means the wrapper already holds an object, and initial_text is then ignored.
    // Otherwise the result speaks for the creation alone, not for setting the initial text.
    if (m_object != nullptr) return S_FALSE;
    const HRESULT hr = CreateBrokerDialogObject(m_object.put());
    if (FAILED(hr)) return hr;
    connectSink();
    if (initial_text != nullptr) {
        SetText(kPropertyInitialText, initial_text);
    } else {
        // Without a text the property is still set, to an empty variant, so the component receives
        // it in both cases.
        VARIANT empty;
        VariantInit(&empty);
        SetProperty(kPropertyInitialText, &empty);
    }
    return hr;
}

LONG CBrokerDialog::Run(HWND parent, DWORD flags) {
    if (m_object == nullptr) return -1;
    // A caller that has set kPropertyBindContext itself keeps its value. Otherwise the context
    // comes from the module's repository, if there is one. SetProperty raises the flag on success,
    // so later runs skip this step, while a failed attempt is repeated on the next run.
    if (!m_bind_context_given) {
        foundation::ProcessDataRepository* repository = foundation::foundationModule().repository();
        const auto context = platform::com::ComPtr<IUnknown>::adopt(
            repository != nullptr ? repository->Get(kBindContextSlot) : nullptr);
        if (context) {
            CBrokerProperty value;
            value.SetObject(context.get());
            SetProperty(kPropertyBindContext, value.variant());
        }
    }
    // Stays -1 when the object's Run writes no result, the same value as for a missing object.
    LONG result = -1;
    m_object->Run(parent, flags, &result);
    return result;
}

HRESULT CBrokerDialog::GetResults(DWORD selector, IEnumMoniker*** holder) {
    // On success the caller owns two things: the enumerator's reference, and the task-memory block
    // that holds its pointer, to be freed with CoTaskMemFree. After this check every failure
    // leaves *holder null.
    if (holder == nullptr) return E_POINTER;
    *holder = nullptr;
    if (m_object == nullptr || selector == 0) return E_UNEXPECTED;
    platform::com::ComPtr<IUnknown> results;
    HRESULT hr = m_object->GetResults(selector, results.put());
    if (FAILED(hr)) return hr;
    if (results == nullptr) return E_UNEXPECTED;
    platform::com::ComPtr<IEnumMoniker> enumerator;
    hr = results->QueryInterface(IID_IEnumMoniker, enumerator.putVoid());
    if (FAILED(hr)) return hr;
    // The enumerator is detached only once the block exists, so when the allocation fails its
    // reference is released on return.
    auto* block = static_cast<IEnumMoniker**>(CoTaskMemAlloc(sizeof(IEnumMoniker*)));
    if (block == nullptr) return E_OUTOFMEMORY;
    *block = enumerator.detach();
    *holder = block;
    return S_OK;
}

HRESULT CBrokerDialog::NextResults(IEnumMoniker** holder, ULONG count, BrokerResultRecord** records,
                                   ULONG* fetched) {
    // These checks come before *fetched is written, so a caller that looks only at the count must
    // set it to 0 beforehand.
    if (holder == nullptr || *holder == nullptr) return E_UNEXPECTED;
    if (records == nullptr || fetched == nullptr) return E_POINTER;
    *fetched = 0;
    // A count of 0 still gets one slot, in case the enumerator writes a moniker anyway.
    const ULONG slots = count == 0 ? 1 : count;
    std::unique_ptr<IMoniker*[]> monikers(new (std::nothrow) IMoniker*[slots]());
    std::unique_ptr<platform::com::ComPtr<IMoniker>[]> taken(
        new (std::nothrow) platform::com::ComPtr<IMoniker>[slots]);
    if (!monikers || !taken) return E_OUTOFMEMORY;
    ULONG got = 0;
    HRESULT hr = (*holder)->Next(count, monikers.get(), &got);
    if (FAILED(hr)) return hr;
    // An enumerator that claims more than it was asked for filled no more than the slots: only
    // those are read, only `count` of them become records, and a slot it left empty ends them.
    got = std::min(got, slots);
    // Each moniker's reference passes to its record; those no record takes go with `taken`.
    for (ULONG n = 0; n < got; ++n) taken[n] = platform::com::ComPtr<IMoniker>::adopt(monikers[n]);
    // With count 0 and one moniker delivered, got drops from 1 to 0 here: no record is made, and
    // the moniker is released with `taken`.
    got = std::min(got, count);
    ULONG made = 0;
    // If 3 monikers are reported but the second slot is empty, one record is made, *fetched
    // becomes 1 and the result S_FALSE. The third moniker is released. A failed allocation ends
    // the loop in the same way, keeping the records already made. The caller releases each
    // record's moniker and frees the record with CoTaskMemFree.
    for (; made < got && taken[made] != nullptr; ++made) {
        auto* record = static_cast<BrokerResultRecord*>(CoTaskMemAlloc(sizeof(BrokerResultRecord)));
        if (record == nullptr) break;
        *record = {taken[made].detach(), 0, 0};
        records[made] = record;
    }
    if (made < got) hr = S_FALSE;
    *fetched = made;
    return hr;
}

HRESULT CBrokerDialog::GetProperty(DWORD id, VARIANT* value) {
    if (m_object == nullptr) return E_UNEXPECTED;
    return m_object->GetProperty(id, value);
}

HRESULT CBrokerDialog::SetProperty(DWORD id, const VARIANT* value) {
    if (m_object == nullptr) return E_UNEXPECTED;
    const HRESULT hr = m_object->SetProperty(id, value);
    // The typed setters end up here too, so this is the one place that notes a bind context,
    // whoever supplied it.
    if (id == kPropertyBindContext && SUCCEEDED(hr)) m_bind_context_given = 1;
    return hr;
}

HRESULT CBrokerDialog::SetInteger(DWORD id, LONG value) {
    CBrokerProperty property;
    // As in the other typed setters, a value that cannot be converted returns its error before the
    // object is called.
    const HRESULT hr = property.SetInteger(value);
    return FAILED(hr) ? hr : SetProperty(id, property.variant());
}

HRESULT CBrokerDialog::SetRect(DWORD id, const RECT& rect) {
    CBrokerProperty property;
    const HRESULT hr = property.SetRect(rect);
    return FAILED(hr) ? hr : SetProperty(id, property.variant());
}

HRESULT CBrokerDialog::setTextAs(DWORD id, const CBrokerProperty& text) {
    return SetProperty(sentTextId(id), text.variant());
}

HRESULT CBrokerDialog::SetText(DWORD id, const char16_t* text) {
    CBrokerProperty property;
    const HRESULT hr = property.SetText(text);
    return FAILED(hr) ? hr : setTextAs(id, property);
}

HRESULT CBrokerDialog::SetText(DWORD id, const char* ansi_text) {
    CBrokerProperty property;
    const HRESULT hr = property.SetText(ansi_text);
    return FAILED(hr) ? hr : setTextAs(id, property);
}

HRESULT CBrokerDialog::GetRect(DWORD id, RECT* rect) {
    if (rect == nullptr) return E_POINTER;
    CBrokerProperty property;
    const HRESULT hr = GetProperty(id, property.variant());
    return FAILED(hr) ? hr : property.GetRect(rect);
}

HRESULT CBrokerDialog::getIntegerAs(DWORD id, DWORD* value) {
    CBrokerProperty property;
    HRESULT hr = GetProperty(id, property.variant());
    if (FAILED(hr)) return hr;
    LONG read = 0;
    hr = property.GetInteger(&read);
    // Written only on success. The bits are kept as they are, so -1 reads as 0xFFFFFFFF.
    if (SUCCEEDED(hr)) *value = static_cast<DWORD>(read);
    return hr;
}

HRESULT CBrokerDialog::GetInteger(DWORD id, DWORD* value) {
    if (value == nullptr) return E_POINTER;
    DWORD read = 0;
    HRESULT hr = getIntegerAs(id, &read);
    if (FAILED(hr)) return hr;
    // Asking for kPropertyOptionBitsMore gives both option properties combined: 0x10 there and
    // 0x03 in kPropertyOptionBits yield 0x13. Both reads must succeed, otherwise *value stays
    // untouched. Asking for kPropertyOptionBits gives its own bits alone.
    if (id == kPropertyOptionBitsMore) {
        DWORD options = 0;
        hr = getIntegerAs(kPropertyOptionBits, &options);
        if (FAILED(hr)) return hr;
        read |= options;
    }
    *value = read;
    return S_OK;
}

}  // namespace pressroom
