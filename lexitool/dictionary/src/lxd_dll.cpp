#include "lexitool/dictionary/lxd_dll.h"

#include <new>

#include "com_subst.h"
#include "lxd_tool.h"
#include "platform/com/apartment.h"
#include "platform/com/class_table.h"
#include "platform/com/com_ptr.h"

namespace lexitool::dictionary {

namespace {
constexpr std::int32_t kRegisterAlreadyDone = 36;
}  // namespace

BOOL CLXDDll::InitInstance() {
    // No exception crosses the loader's entry: a start that fails that way (out of memory, say)
    // fails.
    try {
        if (start()) return TRUE;
    } catch (...) {
    }
    // A module that does not start is unloaded without its stop: let go of what it took.
    ExitInstance();
    return FALSE;
}

bool CLXDDll::start() {
    const HRESULT started = CoInitialize(nullptr);
    if (started != S_OK && started != S_FALSE) return false;
    m_comStarted = true;
    Quillory::IComSubst* map = Quillory::GetComSubst();
    if (map == nullptr) return false;
    const GUID* external = map->ToExternalId(&RegistrarClassId);
    if (external == nullptr) return false;
    void* registrar = nullptr;
    if (FAILED(CoGetClassObject(*external, CLSCTX_INPROC_SERVER, nullptr, IID_qyToolRegistrar,
                                &registrar)) ||
        registrar == nullptr)
        return false;
    m_registrar = static_cast<qyToolRegistrar*>(registrar);
    const std::uint32_t one = 1;
    const BYTE zeros[8] = {};
    const std::int32_t registered = m_registrar->Register(&one, zeros);
    return registered == 0 || registered == kRegisterAlreadyDone;
}

void CLXDDll::ExitInstance() {
    if (m_registrar != nullptr) {
        m_registrar->Release();
        m_registrar = nullptr;
    }
    if (m_comStarted) {
        CoUninitialize();
        m_comStarted = false;
    }
    // The map goes with the module, so an unloaded module leaves nothing behind.
    Quillory::ReleaseComSubst();
}

CLXDDll& theDll() {
    static CLXDDll dll;
    return dll;
}

HRESULT GetToolClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    Quillory::IComSubst* map = Quillory::GetComSubst();
    if (map == nullptr) return E_OUTOFMEMORY;
    if (!map->IsSameClass(&rclsid, &DictionaryToolClassId)) return CLASS_E_CLASSNOTAVAILABLE;
    qyLXDTool* tool = nullptr;
    try {
        tool = new qyLXDTool;
    } catch (...) {
        return E_OUTOFMEMORY;  // the tool could not be built
    }
    return platform::com::ComPtr<qyLXDTool>::adopt(tool)->QueryInterface(riid, ppv);
}

HRESULT CanUnloadNow() {
    return __atomic_load_n(&ModuleLockCount, __ATOMIC_SEQ_CST) == 0 ? S_OK : S_FALSE;
}

}  // namespace lexitool::dictionary
