#pragma once
// The module's side of loading: the class-object entry point (a new tool per call, no class
// factory), the unload check, and `CLXDDll`, which signs the module in at the host's registrar
// when the module starts.
#include "lexitool/dictionary/tool_interface.h"

namespace lexitool::dictionary {

class CLXDDll {
public:
    // COM start-up, then registration at the registrar the substitution map names; FALSE when
    // any step fails (the module then refuses to load).
    BOOL InitInstance();
    void ExitInstance();

private:
    bool start();

    qyToolRegistrar* m_registrar = nullptr;
    bool m_comStarted = false;
};

CLXDDll& theDll();

HRESULT GetToolClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
// S_OK when no tool is alive, else S_FALSE.
HRESULT CanUnloadNow();

}  // namespace lexitool::dictionary
