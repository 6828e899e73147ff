/*
 * Drives the web dialog with scripted steps, one for each page that finishes loading, while
 * DoModal() is still running on the same thread. The steps click, press keys or call the page's
 * external object, and copy what they see into locals that the test checks, mostly after the
 * dialog has closed. The last test needs no dialog: it calls the extension directly through its
 * IDispatch methods to check names, argument types and argument counts.
 */
#include "dialog.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "platform/html/driver.h"
#include "platform/window/message_box.h"
#include "platform/window/system_metrics.h"

namespace {

using platform::html::callExternal;
using platform::html::HtmlBrowser;
using platform::html::ScriptValue;
using webaccount::VWADialog;
using webaccount::VWAJavascriptExtension;

// The u prefix on the empty literal gives the whole joined literal the char16_t type, so the
// unprefixed macro needs no conversion.
const std::u16string kPages = u"" WEBACCOUNT_PAGES "/";

// Runs one step per page completed; records the dialog that showed it.
class Steps : public platform::html::PageDriver {
public:
    using Step = std::function<void(HtmlBrowser&)>;
    explicit Steps(std::vector<Step> steps) : m_steps(steps.begin(), steps.end()) {}
    // The step is moved out and removed before it runs, so a page that completes during the step
    // would take the next one, not the same one again. Pages beyond the last step are still
    // counted.
    void documentComplete(HtmlBrowser& browser) override {
        ++completed;
        if (m_steps.empty()) return;
        auto step = std::move(m_steps.front());
        m_steps.pop_front();
        step(browser);
    }
    int completed = 0;

private:
    std::deque<Step> m_steps;
};

// The driver must be set before DoModal(), because pages complete inside that call. It is cleared
// afterwards because the steps hold references to the test's locals and must not run for a later
// dialog on this thread.
INT_PTR runWith(VWADialog& dialog, std::shared_ptr<Steps> steps) {
    platform::html::setThreadPageDriver(steps);
    const INT_PTR result = dialog.DoModal();
    platform::html::setThreadPageDriver(nullptr);
    return result;
}

// Counts the page's cancels before ending as the base dialog does.
class CountingDialog : public VWADialog {
public:
    using VWADialog::VWADialog;
    void OnCancel() override {
        ++cancels;
        VWADialog::OnCancel();
    }
    int cancels = 0;
};

TEST(VWADialog, CloseButtonCancelsOnClickEnterAndSpaceOnly) {
    struct Case {
        bool click;
        int32_t key;
        bool closes;
    };
    // Key 13 is Enter and 32 is Space; 65 stands for a key that must leave the dialog open.
    const Case cases[] = {
        {true, 0, true}, {false, 13, true}, {false, 32, true}, {false, 65, false}};
    for (const auto& c : cases) {
        CountingDialog dialog(kPages, u"login.htm", nullptr);
        // Starting at -1 makes the check below fail if the step never ran, since neither expected
        // count is negative.
        int cancels = -1;
        auto steps = std::make_shared<Steps>(std::vector<Steps::Step>{[&](HtmlBrowser& browser) {
            ASSERT_TRUE(c.click ? platform::html::click(browser, "ButtonClose")
                                : platform::html::keyPress(browser, "ButtonClose", c.key));
            // The count is taken straight after the input. The dialog is expected to end with
            // IDCANCEL in each case, even for key 65, so the return value cannot show whether the
            // input closed it.
            cancels = dialog.cancels;
        }});
        EXPECT_EQ(runWith(dialog, steps), IDCANCEL);
        EXPECT_EQ(cancels, c.closes ? 1 : 0) << c.key;
    }
}

TEST(VWADialog, EmptyPageClosesAtOnce) {
    VWADialog dialog(kPages, u"", nullptr);
    auto steps = std::make_shared<Steps>(std::vector<Steps::Step>{});
    EXPECT_EQ(runWith(dialog, steps), IDCANCEL);
    // No completed page means that the dialog ended without loading a document.
    EXPECT_EQ(steps->completed, 0);
}

TEST(VWADialog, PageCallsArriveAfterTheScriptReturns) {
    VWADialog dialog(kPages, u"login.htm", nullptr);
    VWAJavascriptExtension external(&dialog);
    // The extension has to be attached before runWith(), since the first step already calls it.
    dialog.setExternal(&external);
    RECT before{}, during{};
    char title[64] = {};
    std::string child_page;
    ScriptValue answer;
    auto steps = std::make_shared<Steps>(std::vector<Steps::Step>{
        [&](HtmlBrowser& browser) {
            EXPECT_EQ(callExternal(browser, "GetParam", {std::u16string(u"never")}, &answer), S_OK);
            // A name that was never set reads as empty text and is not an error.
            EXPECT_EQ(answer, ScriptValue(std::u16string()));
            GetWindowRect(dialog.window(), &before);
            EXPECT_EQ(callExternal(browser, "SetSize", {int32_t{400}, int32_t{300}}, &answer),
                      S_OK);
            EXPECT_EQ(answer, ScriptValue(true));
            EXPECT_EQ(callExternal(browser, "SetCaption", {std::u16string(u"Sign in \u00e9")}),
                      S_OK);
            // Nothing changed yet: the requests are posted.
            GetWindowTextA(dialog.window(), title, sizeof title);
            // The title is read as UTF-8, where U+00E9 is the two bytes C3 A9.
            EXPECT_STRNE(title, "Sign in \xc3\xa9");
            // Only a plain file of the content folder opens as a child page.
            for (const char16_t* page :
                 {u"../CMakeLists.txt", u"https://elsewhere.test/", u"reset_sent.htm"}) {
                // The call answers S_OK even for the two refused pages, so the refusal shows only
                // in what opens: the second step must find itself on reset_sent.htm.
                EXPECT_EQ(callExternal(browser, "NewWindow", {std::u16string(page)}), S_OK);
            }
        },
        [&](HtmlBrowser& browser) {
            // This step runs on the child page but measures the parent dialog, whose posted size
            // and caption changes have been carried out by now.
            GetWindowRect(dialog.window(), &during);
            GetWindowTextA(dialog.window(), title, sizeof title);
            child_page = browser.LocationURL();
            EXPECT_NE(browser.host(), dialog.window());
            EXPECT_EQ(callExternal(browser, "GetParam", {std::u16string(u"x")}), S_OK);
            platform::html::click(browser, "ButtonClose");
        }});
    runWith(dialog, steps);
    // Shown centred on the desktop, and resized about its centre.
    EXPECT_NEAR((before.left + before.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((before.top + before.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
    EXPECT_EQ(during.right - during.left, 400);
    EXPECT_EQ(during.bottom - during.top, 300);
    // The tolerance of 1 allows for halving odd sums: edges at 100 and 501 give a centre of 300,
    // not 300.5.
    EXPECT_NEAR((during.left + during.right) / 2, (before.left + before.right) / 2, 1);
    EXPECT_NEAR((during.top + during.bottom) / 2, (before.top + before.bottom) / 2, 1);
    EXPECT_STREQ(title, "Sign in \xc3\xa9");
    EXPECT_TRUE(child_page.ends_with("/reset_sent.htm")) << child_page;
}

TEST(VWAJavascriptExtension, CallsOfTheWrongShapeAreRefused) {
    // The extension is given no dialog, so only calls that manage without one may be made here.
    VWAJavascriptExtension external(nullptr);
    const char16_t* names[] = {u"GetParam", u"newwindow", u"SETCAPTION", u"SetParam", u"SetSize"};
    // The ids follow the order of the list, from GetParam as 1 to SetSize as 5, and two names are
    // written in another case to show that case is ignored. SetParam is therefore the 4 that is
    // invoked below.
    for (DISPID want = 1; const char16_t* name : names) {
        std::u16string text(name);
        OLECHAR* list[] = {text.data()};
        DISPID id = 0;
        EXPECT_EQ(external.GetIDsOfNames({}, list, 1, 0, &id), S_OK);
        EXPECT_EQ(id, want++);
    }
    VARIANT arguments[2];
    VariantInit(&arguments[0]);
    VariantInit(&arguments[1]);
    arguments[0].vt = VT_BSTR;  // the value (arguments come last first)
    arguments[0].bstrVal = SysAllocString(u"v");
    arguments[1].vt = VT_BSTR;  // a null name does nothing
    arguments[1].bstrVal = nullptr;
    DISPPARAMS params{arguments, nullptr, 2, 0};
    EXPECT_EQ(external.Invoke(4, {}, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    // The call with the null name was accepted but stored nothing, not even under an empty name.
    EXPECT_EQ(external.GetParam(u""), u"");
    arguments[1].vt = VT_I4;
    EXPECT_EQ(external.Invoke(4, {}, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              platform::html::DISP_E_TYPEMISMATCH);
    // With a count of 1 only arguments[0] is passed, and that is a proper string, so the count is
    // the one thing wrong.
    params.cArgs = 1;
    EXPECT_EQ(external.Invoke(4, {}, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              platform::html::DISP_E_BADPARAMCOUNT);
    // Only this argument owns memory, from SysAllocString(); the other one held a null string and
    // is now tagged as an integer.
    VariantClear(&arguments[0]);
}

}  // namespace
