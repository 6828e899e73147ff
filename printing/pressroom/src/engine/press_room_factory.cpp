/*
 * Makes the module's class objects and, through one of them, its print objects. A request for a
 * class reaches GetPressRoomClassObject, and the factory it returns then builds document or
 * application print objects that share one engine.
 */
#include "engine/press_room_factory.h"

#include <new>

#include "engine/app_print.h"
#include "engine/doc_print.h"
#include "engine/module.h"
#include "engine/module_state.h"
#include "engine/press_room_com.h"
#include "engine/print_spooler_object.h"

namespace pressroom {

HRESULT CPressRoomFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) return E_INVALIDARG;
    *ppvObject = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    CPressRoomCom* engine = PressRoomEngine();
    if (engine == nullptr) {
        // The constructor stores the new engine in the process-wide pointer, so the next
        // CreateInstance finds this one and makes no second.
        engine = new (std::nothrow) CPressRoomCom;
        if (engine == nullptr) return E_OUTOFMEMORY;
    }
    IUnknown* object = nullptr;
    if (riid == IID_IAppPrint)
        object = static_cast<IAppPrint*>(new (std::nothrow) CAppPrint(engine));
    else if (riid == IID_IDocPrint)
        object = static_cast<IDocPrint*>(new (std::nothrow) CDocPrint(engine));
    // The object is null both when its allocation failed and when riid matched neither branch, so
    // the two cases share one answer.
    if (object == nullptr) return E_OUTOFMEMORY;
    return queryAndRelease(object, riid, ppvObject);
}

HRESULT CPressRoomFactory::LockServer(BOOL lock) {
    ModuleLockServer(lock);
    return S_OK;
}

HRESULT GetPressRoomClassObject(REFCLSID clsid, REFIID riid, void** ppvObject) {
    // The module state is set before any factory is built and stays set until the query has been
    // answered.
    ModuleStateGuard state;
    IClassFactory* factory = nullptr;
    if (clsid == CLSID_PrintSpooler)
        factory = new (std::nothrow) CPrintSpoolerFactory;
    else if (clsid == CLSID_PressRoom)
        factory = new (std::nothrow) CPressRoomFactory;
    else
        return CLASS_E_CLASSNOTAVAILABLE;
    if (factory == nullptr) return E_OUTOFMEMORY;
    return queryAndRelease(factory, riid, ppvObject);
}

}  // namespace pressroom
