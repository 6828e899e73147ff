#pragma once
// The object broker client: pressroom's side of the outside file-dialog component.
//
// Once per process the broker is started: a bind context goes into slot -1 of the process data
// repository (shared by every module of the process) and the class objects of the component's
// two classes are fetched and cached under the broker lock. Dialog objects are then made from
// the cached class object (or, once the broker is stopped, with CoCreateInstance), wrapped in a
// CBrokerDialog that owns one reference, connected to the caller's sink, run, and asked for
// their results. Lock order: the repository's lock, then the broker lock.
//
// The wrappers belong to the thread that runs the dialog.
#include <cstdint>

#include "platform/base/geometry.h"
#include "platform/com/com_ptr.h"
#include "platform/com/moniker.h"
#include "pressroom/file_dialog_component.h"
#include "ui/broker_property.h"

namespace pressroom {

// The process data repository's slot that holds the broker's bind context.
inline constexpr INT kBindContextSlot = -1;

// Property ids that the client itself treats specially.
inline constexpr DWORD kPropertyOptionBits = 0x2200;
inline constexpr DWORD kPropertyInitialText = 0x2200D;
inline constexpr DWORD kPropertyBindContext = 0x2201A;
inline constexpr DWORD kPropertyOptionBitsMore = 0x2202A;

// Starts the broker for the process: S_OK when it made the bind context (and fetched the class
// objects), S_FALSE when the process had one already, E_UNEXPECTED without the process data
// repository, or the error of making the bind context.
HRESULT BrokerStart();
// Takes the bind context out of slot -1 and lets the cached class objects go. Does nothing when
// the broker is not started.
void BrokerStop();
// A new dialog object: from the cached class object under the broker lock, else through
// CoCreateInstance (in process).
HRESULT CreateBrokerDialogObject(IFileDialogObject** object);

// One chosen item as NextResults hands it out: a block of the task allocator that the caller
// frees after releasing the moniker.
struct BrokerResultRecord {
    IMoniker* moniker;
    DWORD spare1;  // 0
    DWORD spare2;  // 0
};

class CBrokerDialog {
public:
    // With both an object and a sink, connects the sink at once. Each given object gets a
    // reference of the wrapper's own.
    explicit CBrokerDialog(IFileDialogObject* object = nullptr, INotifyConnection* sink = nullptr);
    ~CBrokerDialog();
    CBrokerDialog(const CBrokerDialog&) = delete;
    CBrokerDialog& operator=(const CBrokerDialog&) = delete;

    // Makes the dialog object (S_FALSE when the wrapper has one already, making nothing),
    // connects the sink and sets the initial text property (empty when `initial_text` is null).
    HRESULT Create(const char16_t* initial_text);
    // Hands the process's bind context to the dialog before its first run, then shows it; the
    // dialog's own result (2 when cancelled), -1 when it gave none.
    LONG Run(HWND parent, DWORD flags);
    // The results for a non-zero `selector` as an enumerator in a block of the task allocator,
    // which the caller releases and frees.
    HRESULT GetResults(DWORD selector, IEnumMoniker*** holder);
    // Up to `count` results into `records` (room for `count`), each in its own record;
    // S_FALSE when fewer were left or when a record could not be had (`fetched` then counts
    // the records made).
    static HRESULT NextResults(IEnumMoniker** holder, ULONG count, BrokerResultRecord** records,
                               ULONG* fetched);

    HRESULT GetProperty(DWORD id, VARIANT* value);
    HRESULT SetProperty(DWORD id, const VARIANT* value);
    HRESULT SetInteger(DWORD id, LONG value);
    HRESULT SetRect(DWORD id, const RECT& rect);
    // Some text ids are sent under the id the component knows them by.
    HRESULT SetText(DWORD id, const char16_t* text);
    HRESULT SetText(DWORD id, const char* ansi_text);
    HRESULT GetRect(DWORD id, RECT* rect);
    // kPropertyOptionBitsMore answers itself combined with kPropertyOptionBits.
    HRESULT GetInteger(DWORD id, DWORD* value);

    IFileDialogObject* object() const { return m_object.get(); }
    bool bindContextGiven() const { return m_bind_context_given != 0; }

private:
    void connectSink();
    HRESULT setTextAs(DWORD id, const CBrokerProperty& text);
    HRESULT getIntegerAs(DWORD id, DWORD* value);

    BOOL m_bind_context_given = 0;
    platform::com::ComPtr<INotifyConnection> m_sink;
    platform::com::ComPtr<IFileDialogObject> m_object;
    bool m_sink_connected = false;
};

// Reads the properties of one object of the component (a chosen item, say) through its
// notification connection, connecting the caller's sink on first use.
class CBrokerNotification {
public:
    // `watched` and `sink` (either may be null) each get a reference of the wrapper's own.
    explicit CBrokerNotification(IUnknown* watched, INotifyConnection* sink = nullptr);
    ~CBrokerNotification();
    CBrokerNotification(const CBrokerNotification&) = delete;
    CBrokerNotification& operator=(const CBrokerNotification&) = delete;

    HRESULT EnsureConnection();
    HRESULT GetProperty(DWORD id, VARIANT* value);
    HRESULT GetInteger(DWORD id, LONG* value);
    HRESULT GetDouble(DWORD id, double* value);
    // The text in Windows-1252 with a terminator, in a block of the task allocator that the
    // caller frees; `length` counts the bytes before the terminator.
    HRESULT GetText(DWORD id, char** text, ULONG* length);

private:
    // Released in the reverse order: sink, connection, watched object.
    platform::com::ComPtr<IUnknown> m_watched;
    platform::com::ComPtr<INotifyConnection> m_connection;
    platform::com::ComPtr<INotifyConnection> m_sink;
    bool m_sink_connected = false;
};

}  // namespace pressroom
