#pragma once
// IPressRoomEngine: what the objects served to clients ask of the process's one engine. The
// engine object implements it; a document or application object holds one engine reference
// (AddRef in its constructor, Release in its destructor) for its whole life.
#include <string>

#include "platform/base/types.h"

namespace pressroom {

class CFormListManager;
class CPrinterManager;
class CPrintSettingsList;
class CPrintUIInterface;

class IPressRoomEngine {
public:
    virtual void AddRef() = 0;
    // Destroys the engine at the last reference.
    virtual ULONG Release() = 0;
    // Starts the engine for the application and language; a failed start is run again by the
    // next call. TRUE once started.
    virtual BOOL Start(DWORD appCode, const char* language) = 0;
    // The members; each may be null before the first start.
    virtual CPrinterManager* GetPrinterManager() = 0;
    virtual CFormListManager* GetFormListManager() = 0;
    virtual CPrintSettingsList* GetSettingsList() = 0;
    virtual CPrintUIInterface* GetUIInterface() = 0;
    // The language name copied into the buffer (cut and terminated); E_UNEXPECTED for a null
    // buffer.
    virtual HRESULT GetLanguage(UINT size, char* buffer) = 0;
    // The caption of the engine's messages: the calling application's name as it gave it
    // (empty when it gave none).
    virtual std::string GetCaptionText() const = 0;

protected:
    ~IPressRoomEngine() = default;
};

}  // namespace pressroom
