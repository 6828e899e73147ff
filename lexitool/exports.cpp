// The entry points lexitool.so exports: the class object, the unload check and the start and stop
// the loader runs; everything else in the module stays hidden.
#include "lexitool/dictionary/lxd_dll.h"
#include "messaging/messaging_system.h"
#include "messaging/parked_threads.h"

#define LEXITOOL_EXPORT extern "C" __attribute__((visibility("default")))

LEXITOOL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return lexitool::dictionary::GetToolClassObject(clsid, riid, ppv);
}

// The messaging library's threads that outlived their objects hold the module as well.
LEXITOOL_EXPORT HRESULT DllCanUnloadNow() {
    if (!VTRQMX::JoinFinishedThreads()) return S_FALSE;
    return lexitool::dictionary::CanUnloadNow();
}

LEXITOOL_EXPORT BOOL FlarionModuleStart() { return lexitool::dictionary::theDll().InitInstance(); }

LEXITOOL_EXPORT void FlarionModuleStop() { lexitool::dictionary::theDll().ExitInstance(); }

// The messaging library's factory (CreateMessagingSystem) is exported by its own declaration;
// this reference keeps it in the module.
[[gnu::used]] static IPrivateMessagingSystem* (*const kMessagingFactory)() = &CreateMessagingSystem;
