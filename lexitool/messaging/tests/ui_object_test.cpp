// The user-interface object's log: four files taking turns in the private temporary folder, the
// switch that turns it off, and the line formats.
#include "ui_object.h"

#include <gtest/gtest.h>

#include <set>

#include "messaging_fixture.h"
#include "platform/base/data_folders.h"
#include "system_functions.h"

namespace {

using messaging_test::MessagingFixture;

class UiObjectLog : public MessagingFixture {
protected:
    // Creates the folder up front, because the tests write old log files into it before any object
    // exists.
    UiObjectLog() { temporary(); }
    // The private temporary folder, made as the library makes it.
    std::filesystem::path temporary() const { return *platform::temporaryFolder(); }
    std::filesystem::path logFile(int n) const {
        return temporary() / ("QMXLog" + std::to_string(n) + ".txt");
    }
};

TEST_F(UiObjectLog, FilesTakeTurnsAndTheNextInTurnIsCleared) {
    struct Case {
        std::set<int> present;
        int used;
        int cleared;
    };
    // The file used is the lowest free number, or 0 when all four exist, and the one after it is
    // cleared, wrapping from 3 to 0. With 0 and 1 present, 2 is used and 3 cleared, which keeps a
    // free number for the next start.
    const Case cases[] = {
        {{}, 0, 1},
        {{0}, 1, 2},
        {{0, 1}, 2, 3},
        // The last number clears number 0, so that the next start writes there.
        {{0, 1, 2}, 3, 0},
        {{0, 1, 2, 3}, 0, 1},
        {{1, 2}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.used);
        // Removes what the previous case left, so that only the files listed in present decide the
        // turn.
        for (int n = 0; n < kLogFileCount; ++n) std::filesystem::remove(logFile(n));
        for (const int n : c.present) writeAll(logFile(n), "old " + std::to_string(n) + "\n");
        // The object is counted: AddRef takes the reference that Release gives up at the end, and
        // the 0 returned there shows that no other one is left.
        auto* ui = new WQMXMFCUI();
        ui->AddRef();
        ui->WriteLog("hello");
        EXPECT_EQ(ui->GetLogFile(), logFile(c.used));
        EXPECT_FALSE(std::filesystem::exists(logFile(c.cleared)));
        const std::string text = readAll(logFile(c.used));
        // Holds only for the case with all four files present, where number 0 is reused and its
        // old text must stay in front.
        if (c.present.contains(c.used)) {
            EXPECT_EQ(text.rfind("old " + std::to_string(c.used) + "\n", 0), 0u);  // appended
        }
        EXPECT_NE(text.find("\r\n\r\n***************** New Log **************************\r\n"
                            "\r\nStart time: "),
                  std::string::npos);
        EXPECT_NE(text.find("\r\nModule: /"), std::string::npos);
        // Ten characters: three spaces of indent, "hello" and the line break.
        EXPECT_EQ(text.substr(text.size() - 10), "   hello\r\n");
        EXPECT_EQ(ui->Release(), 0);
    }
}

TEST_F(UiObjectLog, DisableLogTouchesNoFile) {
    ASSERT_TRUE(RegWriteDwordValue(HKEY_LOCAL_MACHINE, kQmxSettingsKey, "DisableLog", 1));
    auto* ui = new WQMXMFCUI();
    ui->AddRef();
    EXPECT_FALSE(ui->IsLogEnabled());
    ui->WriteLog("nothing");
    ui->LogElapsedTime(0, 0, "%.3f");
    // Tests for existence first because is_empty throws on a missing path; a missing folder is as
    // good as an empty one here.
    EXPECT_FALSE(std::filesystem::exists(temporary()) && !std::filesystem::is_empty(temporary()));
    ui->Release();
}

TEST_F(UiObjectLog, ElapsedTimeAndConnectionLines) {
    auto* ui = new WQMXMFCUI();
    ui->AddRef();
    // A start time two seconds in the past gives an elapsed time of at least 2.0 without sleeping;
    // the upper bound of 60 leaves room for a slow machine.
    ui->LogElapsedTime(std::time(nullptr) - 2, 0, "MS::Init elapsed time: %.3f seconds");
    EXPECT_FALSE(ui->IsInternetConnected("nonsense"));
    EXPECT_TRUE(ui->IsInternetConnected("file:///x"));
    const std::string text = readAll(ui->GetLogFile());
    const auto at = text.find("   MS::Init elapsed time: ");
    EXPECT_NE(at, std::string::npos);
    // Skips the 26 characters of the text searched for above, so atof starts at the number and
    // stops at " seconds".
    const double elapsed = at == std::string::npos ? 0 : std::atof(text.c_str() + at + 26);
    EXPECT_GE(elapsed, 2.0);
    EXPECT_LT(elapsed, 60.0);
    EXPECT_NE(text.find("   In IsInternetConnected - strURL=nonsense, Return=false, Reason=0, "
                        "Error:0, WSAError=0\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("strURL=file:///x, Return=true, Reason=1, Error:0, WSAError=0\r\n"),
              std::string::npos);
    // Without a wizard window nothing can be prepared; without a service nothing is tried.
    std::int32_t result = 2;
    // The result starts at 2 so that the next check can show it was left alone.
    EXPECT_EQ(ui->RunWizard(0, &result, nullptr), kWizardNoService);
    EXPECT_EQ(result, 2);
    ui->Release();
}

}  // namespace
