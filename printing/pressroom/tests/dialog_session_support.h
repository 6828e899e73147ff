#pragma once
// Scripted sessions of pressroom's dialogs on the real model: the dialogs' three fixture
// printers (an A4 duplex laser, a Letter colour inkjet, a label printer without bins), the test
// engine, and a word processor document on the laser made the facade's current document.
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "doc_print_test_support.h"
#include "platform/ui/controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/modal.h"
#include "platform/window/input.h"
#include "platform/window/message_box.h"

namespace dialog_session {

class DialogSessionTest : public doc_print_test::DocPrintTest {
protected:
    // Window handles count on in the runtime folder. Some windows of the UI libraries live for
    // the whole process, so every session of the process shares one folder: a fresh one would
    // start the count again and hand out a live window's handle.
    DialogSessionTest() : m_runtime("FLARION_RUNTIME_DIR", sharedRuntime()) {}

    void SetUp() override {
        std::ifstream file(PRESSROOM_FIXTURES "/../ui/printers.json", std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        writePrinters(text.str());
        DocPrintTest::SetUp();
        platform::ui::ensureControlClasses();
        platform::ui::setThreadScript(m_script);
        m_answers = std::make_shared<platform::AutoAnswerPolicy>();
        m_previous_policy = platform::setQuestionPolicy(m_answers);
        openDocument(applicationCode(), "Office Laser");
    }
    // The engine loads the settings list of the first application only.
    virtual DWORD applicationCode() const { return pressroom::kAppCodeSR9; }
    void TearDown() override {
        platform::setQuestionPolicy(m_previous_policy);
        platform::ui::setThreadScript(nullptr);
        m_document.reset();
        DocPrintTest::TearDown();
    }

    void openDocument(DWORD appCode, const char* printer) {
        m_document.reset();
        m_document = newDocument();
        ASSERT_EQ(m_document->Initialize(0, "EN", appCode, nullptr, 1), S_OK);
        ASSERT_EQ(m_document->SelectPrinter(printer), 0);
        ui()->SetCurrentDocument(m_document.get());
    }

    pressroom::CPrintUIInterface* ui() { return engine().GetUIInterface(); }
    pressroom::CDocPrint& document() { return *m_document; }
    void step(platform::ui::StepScript::Step action) { m_script->add(std::move(action)); }
    platform::AutoAnswerPolicy& answers() { return *m_answers; }

    // The control `id` of the innermost modal window or of one of its pages.
    static HWND control(HWND modal, int id) {
        if (HWND direct = GetDlgItem(modal, id)) return direct;
        for (HWND child = GetWindow(modal, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (HWND inner = GetDlgItem(child, id)) return inner;
        return nullptr;
    }
    static void click(HWND modal, int id) { platform::ui::userClick(control(modal, id)); }
    // Replaces the field's text, as a person who selected it all and typed.
    static void type(HWND modal, int id, const std::string& text) {
        const HWND field = control(modal, id);
        SetFocus(field);
        char class_name[32] = {};
        GetClassNameA(field, class_name, sizeof(class_name));
        if (std::string(class_name) == "ComboBox") {
            // A combo box's edit part takes keys at its end: rub the text out first.
            for (int n = GetWindowTextLengthA(field); n > 0; --n)
                platform::ui::userKey(VK_BACK, false, false);
        } else {
            SendMessageA(field, EM_SETSEL, 0, -1);
        }
        if (text.empty() && std::string(class_name) != "ComboBox")
            platform::ui::userKey(VK_DELETE, false, false);
        else if (!text.empty())
            platform::ui::userType(field, text);
    }
    // A person's click on item `index` of a list view.
    static void chooseItem(HWND list, int index) {
        RECT r{LVIR_LABEL, 0, 0, 0};
        SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&r));
        POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(list, &at);
        SetCursorPos(at.x, at.y);
        for (const DWORD flags : {MOUSEEVENTF_MOVE, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}) {
            INPUT input{};
            input.type = INPUT_MOUSE;
            input.mi.dwFlags = flags;
            SendInput(1, &input, static_cast<int>(sizeof(INPUT)));
        }
        platform::ui::settle();
    }

private:
    static std::string sharedRuntime() {
        static testing_support::TempDir dir;
        const auto run = dir.path() / "run";
        std::filesystem::create_directories(run);
        std::filesystem::permissions(run, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        return run.string();
    }

    testing_support::ScopedEnv m_runtime;
    std::shared_ptr<platform::ui::StepScript> m_script =
        std::make_shared<platform::ui::StepScript>();
    std::shared_ptr<platform::AutoAnswerPolicy> m_answers;
    std::shared_ptr<platform::QuestionPolicy> m_previous_policy;
    doc_print_test::Document m_document;
};

}  // namespace dialog_session
