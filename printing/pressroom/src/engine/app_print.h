#pragma once
// CAppPrint: the application print object. An application that prints no document yet starts
// the engine through it, has the printer list refreshed and reads a text of pressroom's bundle.
// It holds one engine reference and counts in the module's live objects for its whole life.
#include "platform/com/com_ptr.h"
#include "platform/com/ref_counted.h"
#include "printers/printer_info_update.h"
#include "printing/print_interface.h"

namespace pressroom {

class CPressRoomCom;

// The one text the object hands out: id 518 stands for text 30410 of the language bundle.
inline constexpr UINT kAppTextId = 518;
inline constexpr UINT kAppTextBundleId = 30410;

class CAppPrint final : public platform::com::RefCounted<IAppPrint> {
public:
    explicit CAppPrint(CPressRoomCom* engine);

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;

    // Starts the engine, then stores the application's name whatever the start gave: S_OK when
    // the engine is started, else E_UNEXPECTED (the next call tries again).
    HRESULT Initialize(DWORD appCode, const char* applicationName, const char* language,
                       DWORD reserved) override;
    // Queues the default, local and network printers for loading: S_OK.
    HRESULT RefreshPrinters() override;
    // E_FAIL for a null pointer; the text's length with its terminator and S_OK; E_INVALIDARG
    // for an id without a text.
    HRESULT GetTextLength(UINT textId, DWORD* length) override;
    // E_FAIL for a null buffer, E_INVALIDARG for an id without a text; the text with its
    // terminator and S_OK when it fits, else STG_E_INSUFFICIENTMEMORY and nothing written.
    HRESULT GetText(UINT textId, DWORD size, BYTE* buffer) override;

private:
    ~CAppPrint() override;

    platform::com::ComPtr<CPressRoomCom> m_engine;
};

}  // namespace pressroom
