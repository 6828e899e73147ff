// The HTML dialog's control without a window: the wait cursor shows while a web address loads
// and goes when its document completes or the navigation is cancelled.
#include "html_dialog.h"

#include <gtest/gtest.h>

#include "platform/window/cursor.h"
#include "qmx_page.h"

namespace {

// A dialog with a plain page and no window, as a subclass makes one.
class PagedDialog : public CQMXHTMLDialog {
public:
    PagedDialog() : CQMXHTMLDialog(nullptr, nullptr, 0, nullptr, nullptr) {
        SetPage(new CQMXPage(nullptr, this, nullptr));
    }
    ~PagedDialog() override { GetPage()->Destroy(); }
};

TEST(HtmlControl, WaitCursorWhileAnAddressLoads) {
    PagedDialog dialog;
    CHtmlCtrl control(&dialog);
    const HCURSOR before = GetCursor();
    const HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    ASSERT_NE(before, wait);

    bool cancel = false;
    control.BeforeNavigate2("https://h.test/page.htm", "https://h.test/", cancel);  // a link
    EXPECT_EQ(GetCursor(), wait);
    control.NavigateComplete2("https://h.test/page.htm");
    control.ProgressChange(50, 100);
    EXPECT_EQ(GetCursor(), wait);
    const auto page = platform::html::Document::parse("<html></html>", "https://h.test/page.htm");
    control.DocumentComplete("https://h.test/page.htm", true, *page);
    EXPECT_EQ(GetCursor(), before);

    // A command from a page the dialog does not trust is cancelled: no hourglass stays.
    control.BeforeNavigate2("qmxcmd://Close", "https://elsewhere.test/", cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(GetCursor(), before);
}

}  // namespace
