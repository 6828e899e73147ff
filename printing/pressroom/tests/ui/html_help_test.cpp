// The help shim: each classic help command as its HTML Help call, through the library stand-in
// found beside the module.
#include "pressroom/html_help.h"

#include <gtest/gtest.h>

#include <string>

#include "html_help_log.h"
#include "platform/window/input.h"

namespace {

using html_help_log::takeLog;

TEST(HelpShim, ClassicCommandsBecomeTheirHtmlHelpCalls) {
    // Empties the log of whatever earlier calls left, so the comparison at the end sees this
    // test's requests alone.
    takeLog();
    const std::string file = "/opt/suite/help/PressRoom.CHM";
    // The popup request carries the cursor position, so it is read beforehand to build the
    // expected text; the cursor must not move during the test.
    POINT cursor{};
    ASSERT_TRUE(GetCursorPos(&cursor));
    DWORD_PTR context = 132;
    pressroom::HelpShim(nullptr, file.c_str(), HELP_CONTEXT, &context);
    pressroom::HelpShim(nullptr, file.c_str(), HELP_CONTEXTPOPUP, &context);
    DWORD_PTR zero = 0;
    pressroom::HelpShim(nullptr, file.c_str(), HELP_FINDER, &zero);
    char words[] = "margins";
    // For the keyword commands the data pointer is the text itself, whereas the context commands
    // point to a number.
    pressroom::HelpShim(nullptr, file.c_str(), HELP_KEY, reinterpret_cast<DWORD_PTR*>(words));
    pressroom::HelpShim(nullptr, file.c_str(), HELP_PARTIALKEY,
                        reinterpret_cast<DWORD_PTR*>(words));
    pressroom::HelpShim(nullptr, file.c_str(), HELP_WM_HELP, &context);
    DWORD_PTR other = 7;
    // A command without a mapping of its own is passed on with its number and the value pointed
    // to, hence "command 99" and 7.
    pressroom::HelpShim(nullptr, file.c_str(), 99, &other);
    const std::string want =
        "context " + file + " 132\n" + "popup " + file + "::/whatisthis.txt 132 at " +
        std::to_string(cursor.x) + "," + std::to_string(cursor.y) + "\n" + "topic " + file + "\n" +
        "keyword " + file + " margins\n" + "search " + file + " margins\n" + "what's this " + file +
        "::/whatisthis.txt\n" + "command 99 " + file + " 7\n";
    EXPECT_EQ(takeLog(), want);
}

TEST(HelpShim, LongPathsKeepTheirPopupTopic) {
    takeLog();
    // The path has 415 characters, beyond MAX_PATH (260), and the topic adds 17 more, so a fixed
    // buffer of that size would cut the topic off.
    const std::string file = "/" + std::string(400, 'h') + "/PressRoom.CHM";
    DWORD_PTR context = 5;
    pressroom::HelpShim(nullptr, file.c_str(), HELP_WM_HELP, &context);
    EXPECT_EQ(takeLog(), "what's this " + file + "::/whatisthis.txt\n");
}

TEST(HelpSession, ClosingEndsAnOpenSessionOnly) {
    takeLog();
    {
        pressroom::CHelpSession never_opened;
        EXPECT_FALSE(never_opened.IsOpen());
    }
    {
        pressroom::CHelpSession session;
        // Setting the cookie directly opens the session without a call to the library, so the log
        // holds just the closing request with 41.
        session.m_cookie = 41;
        EXPECT_TRUE(session.IsOpen());
    }
    EXPECT_EQ(takeLog(), "uninitialize 41\n");
}

}  // namespace
