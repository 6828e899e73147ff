// The two entry points that pressroom.so exports; everything else in the module stays hidden.
#include "engine/module.h"
#include "engine/press_room_factory.h"
#include "platform/com/class_factory.h"

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid,
                                                                            REFIID riid,
                                                                            void** ppv) {
    return pressroom::GetPressRoomClassObject(clsid, riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return pressroom::DllCanUnloadNow();
}
