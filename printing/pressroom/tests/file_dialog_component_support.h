#pragma once
// The file-dialog component stand-in loaded as a client would load it, its two class objects
// registered in this process while the holder lives; their scripts steer the next dialogs.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "fdcomponent/script.h"
#include "platform/com/class_table.h"
#include "pressroom/file_dialog_component.h"

namespace file_dialog_component {

template <class T>
T* queried(IUnknown* object, REFIID riid) {
    void* out = nullptr;
    return SUCCEEDED(object->QueryInterface(riid, &out)) ? static_cast<T*>(out) : nullptr;
}

class Registered {
public:
    // Call from the test's SetUp (it asserts).
    void Register() {
        auto loaded = platform::com::InProcessServer::load(FILE_DIALOG_COMPONENT);
        ASSERT_TRUE(loaded) << loaded.error();
        m_server = std::move(*loaded);
        for (auto [clsid, cookie, script] :
             {std::tuple{&pressroom::CLSID_FileDialogObject, &m_dialog_cookie, &dialog_class},
              std::tuple{&pressroom::CLSID_FileDialogCompanion, &m_companion_cookie,
                         &companion_class}}) {
            IUnknown* object = nullptr;
            ASSERT_EQ(
                m_server->getClassObject(*clsid, IID_IUnknown, reinterpret_cast<void**>(&object)),
                S_OK);
            ASSERT_EQ(CoRegisterClassObject(*clsid, object, CLSCTX_INPROC_SERVER,
                                            REGCLS_MULTIPLEUSE, cookie),
                      S_OK);
            *script =
                queried<fdcomponent::IFileDialogScript>(object, fdcomponent::IID_IFileDialogScript);
            object->Release();
            ASSERT_NE(*script, nullptr);
        }
    }
    // Call from the test's TearDown, once every dialog is gone: checks that every reference the
    // client took was given back.
    void Revoke() {
        for (auto* script : {dialog_class, companion_class})
            if (script != nullptr) script->Release();
        dialog_class = companion_class = nullptr;
        CoRevokeClassObject(m_dialog_cookie);
        CoRevokeClassObject(m_companion_cookie);
        if (m_server) {
            EXPECT_EQ(m_server->canUnloadNow(), S_OK);
        }
        m_server.reset();
    }

    fdcomponent::IFileDialogScript* dialog_class = nullptr;
    fdcomponent::IFileDialogScript* companion_class = nullptr;

private:
    std::unique_ptr<platform::com::InProcessServer> m_server;
    DWORD m_dialog_cookie = 0;
    DWORD m_companion_cookie = 0;
};

}  // namespace file_dialog_component
