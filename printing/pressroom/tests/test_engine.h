/*
 * Start creates the managers, the settings list and the dialog facade once, links them, and brings
 * them up in the order in which they depend on each other. The getters hand out plain pointers
 * that the engine still owns, and they are null until a Start gets past the failure switch.
 * References are counted for the tests to inspect but do not control the object's lifetime.
 */
#pragma once
// A document's engine for tests and fuzzing: the printer manager, form list manager, settings
// list and dialog facade over a given spooler object, started as the engine starts them. A
// start can be made to fail.
#include <memory>
#include <string>

#include "engine/doc_print.h"
#include "engine/press_room_engine.h"
#include "printers/form_list_manager.h"
#include "printers/printer_manager.h"
#include "settings/print_settings_list.h"
#include "settings/utilities.h"
#include "ui/print_ui_interface.h"

namespace pressroom_testing {

class TestEngine final : public pressroom::IPressRoomEngine {
public:
    explicit TestEngine(pressroom::IPrintSpooler* spooler) : m_spooler(spooler) {}
    // The form manager was given a pointer to the printer manager, so it is stopped and destroyed
    // first. The null checks cover an engine that was never started.
    ~TestEngine() {
        if (m_forms) m_forms->Stop();
        if (m_printers) m_printers->Stop();
        m_forms.reset();
        m_printers.reset();
        m_settings.reset();
        m_ui.reset();
    }

    int references = 0;
    int starts = 0;
    bool fail_start = false;

    void AddRef() override { ++references; }
    ULONG Release() override { return static_cast<ULONG>(--references); }
    BOOL Start(DWORD appCode, const char* language) override {
        // Counted before any check, so failed and repeated starts count too.
        ++starts;
        // Fails before anything is built; on a first start the getters still return null
        // afterwards.
        if (fail_start) return FALSE;
        if (!m_printers) {
            m_printers = std::make_unique<pressroom::CPrinterManager>(m_spooler);
            m_forms = std::make_unique<pressroom::CFormListManager>(m_printers.get(), m_spooler);
            // The two managers need each other, so one of the links can be set only after both
            // exist.
            m_printers->SetFormListManager(m_forms.get());
            m_settings = std::make_unique<pressroom::CPrintSettingsList>();
            m_ui = std::make_unique<pressroom::CPrintUIInterface>(this);
        }
        // Later starts succeed without doing anything and keep the first language and application.
        // If Init failed, the flag is still false and the steps below run again on the same
        // objects.
        if (m_started) return TRUE;
        m_language = language;
        m_forms->Start();
        m_printers->Initialize();
        pressroom::tagFORM form{};
        // The settings list needs a default form to load with, so the form manager must be running
        // by now.
        m_forms->GetDefaultForm(&form);
        m_settings->LoadForApplication(appCode, &form, "");
        m_started = m_ui->Init();
        return m_started;
    }
    pressroom::CPrinterManager* GetPrinterManager() override { return m_printers.get(); }
    pressroom::CFormListManager* GetFormListManager() override { return m_forms.get(); }
    pressroom::CPrintSettingsList* GetSettingsList() override { return m_settings.get(); }
    pressroom::CPrintUIInterface* GetUIInterface() override { return m_ui.get(); }
    std::string GetCaptionText() const override { return application_name; }
    std::string application_name;
    HRESULT GetLanguage(UINT size, char* buffer) override {
        if (!buffer) return E_UNEXPECTED;
        pressroom::copyToBuffer(m_language, buffer, size);
        return S_OK;
    }

private:
    // Borrowed: the engine neither adds a reference nor releases it, so the caller must keep it
    // alive longer.
    pressroom::IPrintSpooler* m_spooler;
    std::unique_ptr<pressroom::CPrinterManager> m_printers;
    std::unique_ptr<pressroom::CFormListManager> m_forms;
    std::unique_ptr<pressroom::CPrintSettingsList> m_settings;
    std::unique_ptr<pressroom::CPrintUIInterface> m_ui;
    std::string m_language;
    BOOL m_started = FALSE;
};

}  // namespace pressroom_testing
