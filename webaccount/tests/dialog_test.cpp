#include "dialog.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/modal.h"
#include "platform/window/message_box.h"

namespace {

using webaccount::VWADialog;
using webaccount::VWAJavascriptExtension;

const std::u16string kPages = u"" WEBACCOUNT_PAGES "/";

// Runs `dialog` modally with `steps` as the page's actions, one per idle turn of the loop.
INT_PTR runWith(VWADialog& dialog, std::vector<std::function<void(VWADialog&)>> steps) {
    auto script = std::make_shared<platform::ui::StepScript>();
    for (auto& step : steps) {
        script->add([step](HWND modal) { step(*VWADialog::fromWindow(modal)); });
    }
    platform::ui::setThreadScript(script);
    const INT_PTR result = dialog.DoModal();
    platform::ui::setThreadScript(nullptr);
    return result;
}

TEST(VWADialog, CloseButtonCancelsOnClickEnterAndSpaceOnly) {
    struct Case {
        const char16_t* event;
        int32_t key;
        bool closes;
    };
    const Case cases[] = {{u"onclick", 0, true},
                          {u"onkeypress", 13, true},
                          {u"onkeypress", 32, true},
                          {u"onkeypress", 65, false},
                          {u"onmouseover", 0, false}};
    for (const auto& c : cases) {
        VWADialog dialog(kPages, u"login.htm", nullptr);
        bool still_open = false;
        runWith(dialog,
                {[&](VWADialog& open) { open.elementEvent(u"ButtonClose", c.event, c.key); },
                 [&](VWADialog&) { still_open = true; }});
        EXPECT_EQ(still_open, !c.closes) << c.key;
    }
}

TEST(VWADialog, EmptyPageClosesAtOnce) {
    VWADialog dialog(kPages, u"", nullptr);
    bool stepped = false;
    EXPECT_EQ(runWith(dialog, {[&](VWADialog&) { stepped = true; }}), IDCANCEL);
    EXPECT_FALSE(stepped);
}

TEST(VWADialog, PageCallsArriveAfterTheScriptReturns) {
    VWADialog dialog(kPages, u"login.htm", nullptr);
    VWAJavascriptExtension external(&dialog);
    dialog.setExternal(&external);
    RECT before{}, after{};
    char title[64] = {};
    std::u16string child_page;
    runWith(dialog, {[&](VWADialog& open) {
                         EXPECT_EQ(open.external()->GetParam(u"never"), u"");
                         GetWindowRect(open.window(), &before);
                         EXPECT_EQ(open.external()->SetSize(400, 300), TRUE);
                         EXPECT_EQ(open.external()->SetCaption(u"Sign in \u00e9"), TRUE);
                     },
                     [&](VWADialog& open) {
                         GetWindowRect(open.window(), &after);
                         GetWindowTextA(open.window(), title, sizeof title);
                         // Only a plain file of the content folder opens as a child page.
                         open.external()->NewWindow(u"../CMakeLists.txt");
                         open.external()->NewWindow(u"https://elsewhere.test/");
                         open.external()->NewWindow(u"reset_sent.htm");
                     },
                     [&](VWADialog& open) {
                         child_page = open.page();
                         EXPECT_NE(open.external(), nullptr);
                         open.elementEvent(u"ButtonClose", u"onclick", 0);
                     }});
    EXPECT_EQ(after.right - after.left, 400);
    EXPECT_EQ(after.bottom - after.top, 300);
    EXPECT_NEAR((after.left + after.right) / 2, (before.left + before.right) / 2, 1);
    EXPECT_NEAR((after.top + after.bottom) / 2, (before.top + before.bottom) / 2, 1);
    EXPECT_STREQ(title, "Sign in \xc3\xa9");
    EXPECT_EQ(child_page, u"reset_sent.htm");
}

}  // namespace
