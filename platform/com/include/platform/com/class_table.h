#pragma once
// Making objects by class id, in process only: class objects registered by this process, and
// in-process servers loaded from an absolute file name. No class is looked up in the registry: a
// registry value naming a library would let whoever can write it run code in every client.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/expected.h"
#include "platform/base/library.h"
#include "platform/com/class_factory.h"
#include "platform/com/export.h"

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_ALL = 0x17;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;

inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT CO_E_OBJNOTREG = static_cast<HRESULT>(0x800401FBu);

// Registers `object` (a class object, one reference taken) for `clsid` until revoked by the
// cookie. A class registered twice answers with the newest registration.
PLATFORM_COM_EXPORT HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* object, DWORD context,
                                                  DWORD flags, DWORD* cookie);
PLATFORM_COM_EXPORT HRESULT CoRevokeClassObject(DWORD cookie);
// The registered class object of `clsid` as `riid`. Only in-process contexts are served.
PLATFORM_COM_EXPORT HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* server_info,
                                             REFIID riid, void** object);
// A new instance through the registered class object's IClassFactory.
PLATFORM_COM_EXPORT HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context,
                                             REFIID riid, void** object);

namespace platform::com {

using DllGetClassObjectProc = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);
using DllCanUnloadNowProc = HRESULT (*)();

// An in-process server: a shared library exporting DllGetClassObject and DllCanUnloadNow. It is
// unloaded when this object goes only if the server says it can be (no object or lock left);
// otherwise it stays loaded for the rest of the process, as objects of it may still be used.
class PLATFORM_COM_EXPORT InProcessServer {
public:
    // Loads the server at an absolute path; fails when it is not one or lacks DllGetClassObject.
    static Expected<std::unique_ptr<InProcessServer>, std::string> load(
        const std::filesystem::path& path);
    ~InProcessServer();
    InProcessServer(const InProcessServer&) = delete;
    InProcessServer& operator=(const InProcessServer&) = delete;

    HRESULT getClassObject(REFCLSID clsid, REFIID riid, void** object) const;
    // S_OK when the server holds no object or lock; S_FALSE also when it cannot tell.
    HRESULT canUnloadNow() const;
    // Creates an instance as CoCreateInstance does, from this server's class object.
    HRESULT createInstance(REFCLSID clsid, REFIID riid, void** object) const;

private:
    InProcessServer(Library library, DllGetClassObjectProc get, DllCanUnloadNowProc can_unload);

    Library m_library;
    DllGetClassObjectProc m_get_class_object;
    DllCanUnloadNowProc m_can_unload_now;
};

}  // namespace platform::com
