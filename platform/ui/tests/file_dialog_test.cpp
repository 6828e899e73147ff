/*
 * Tests GetSaveFileNameA and GetOpenFileNameA with nobody at the screen. An AutoAnswerPolicy,
 * installed for the length of a test, hands the dialogs planned file names and message box answers
 * and logs the questions it is asked. A test completes the shared OPENFILENAMEA, plans its answers
 * before the call, then checks the result, the file buffer, CommDlgExtendedError and the logs.
 * Planned names are used up in order and the logs grow through a test, so what a call sees depends
 * on the calls before it.
 */
#include "platform/ui/file_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "platform/window/message_box.h"
#include "testing/temp_dir.h"

namespace {

class SaveFileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The policy in force before is kept so that TearDown can put it back; otherwise later
        // tests in the same process would go on asking this one.
        m_previous = platform::setQuestionPolicy(m_policy);
        m_dialog.lStructSize = sizeof(OPENFILENAMEA);
        m_dialog.lpstrFile = m_file.data();
        m_dialog.nMaxFile = static_cast<DWORD>(m_file.size());
        // Planned names without a folder end up in this one, which is why results are compared
        // with inFolder().
        m_dialog.lpstrInitialDir = m_folder.path().c_str();
    }
    void TearDown() override { platform::setQuestionPolicy(m_previous); }

    std::string inFolder(const std::string& name) const {
        return (m_folder.path() / name).string();
    }
    // The temporary stream closes at the end of the statement, so the file and its text are
    // written once this returns.
    void touch(const std::string& name) const { std::ofstream(m_folder.path() / name) << "old"; }

    std::shared_ptr<platform::AutoAnswerPolicy> m_policy =
        std::make_shared<platform::AutoAnswerPolicy>();
    std::shared_ptr<platform::QuestionPolicy> m_previous;
    testing_support::TempDir m_folder;
    std::array<char, 260> m_file{};
    OPENFILENAMEA m_dialog;
};

TEST_F(SaveFileDialog, CompletesThePlannedNameAndDescribesIt) {
    // Descriptions and patterns alternate, each ended by a zero byte; the literal's own terminator
    // adds the empty string that ends the list.
    static const char kFilter[] = "Printer files (*.prn)\0*.prn\0All files\0*.*\0";
    std::array<char, 32> title{};
    m_dialog.lpstrFilter = kFilter;
    m_dialog.nFilterIndex = 1;
    m_dialog.lpstrTitle = "Print to file";
    m_dialog.lpstrDefExt = "prn";
    m_dialog.lpstrFileTitle = title.data();
    m_dialog.nMaxFileTitle = static_cast<DWORD>(title.size());
    m_dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
                     OFN_NOREADONLYRETURN | OFN_ENABLESIZING;
    std::strcpy(m_file.data(), "output.prn");
    // The planned name has no extension, so lpstrDefExt supplies it and "report" comes back as
    // "report.prn".
    m_policy->planFileName("report");

    ASSERT_EQ(GetSaveFileNameA(&m_dialog), TRUE);
    const std::string chosen = inFolder("report.prn");
    EXPECT_EQ(std::string(m_file.data()), chosen);
    EXPECT_EQ(std::string(title.data()), "report.prn");
    // Both offsets count from the start of the full path: "report.prn" is its last 10 characters
    // and "prn" its last 3, just past the dot.
    EXPECT_EQ(m_dialog.nFileOffset, chosen.size() - 10);
    EXPECT_EQ(m_dialog.nFileExtension, chosen.size() - 3);
    EXPECT_EQ(CommDlgExtendedError(), 0u);

    const auto log = m_policy->fileLog();
    ASSERT_EQ(log.size(), 1u);
    const platform::FileQuestion& q = log[0].question;
    EXPECT_EQ(q.title, "Print to file");
    EXPECT_EQ(q.initial_name, "output.prn");
    EXPECT_EQ(q.initial_folder, m_folder.path().string());
    EXPECT_EQ(q.default_extension, "prn");
    ASSERT_EQ(q.filters.size(), 2u);
    EXPECT_EQ(q.filters[0].first, "Printer files (*.prn)");
    EXPECT_EQ(q.filters[1].second, "*.*");
    EXPECT_EQ(q.filter_index, 1u);
    EXPECT_TRUE(q.save);
}

TEST_F(SaveFileDialog, CancelsWithoutAPlannedNameOrWithAPlannedCancel) {
    std::strcpy(m_file.data(), "output.prn");
    EXPECT_EQ(GetSaveFileNameA(&m_dialog), FALSE);
    // FALSE with an extended error of 0 means a cancel; a nonzero code tells a failure apart from
    // it.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    m_policy->planFileName(std::nullopt);
    EXPECT_EQ(GetSaveFileNameA(&m_dialog), FALSE);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(std::string(m_file.data()), "output.prn");
    EXPECT_EQ(m_policy->fileLog().size(), 2u);
}

TEST_F(SaveFileDialog, RefusedNamesAreAskedAgain) {
    touch("taken.prn");
    touch("locked.prn");
    ::chmod((m_folder.path() / "locked.prn").c_str(), 0400);
    struct Case {
        const char* name;
        DWORD flags;
        int button;  // the answer to the dialog's message box, 0 for none
        bool taken;  // whether the dialog takes the first name
    };
    // The overwrite flag alone decides whether an existing file raises a question, and IDNO then
    // refuses the name. The folder "missing" is never created, so the path check fails there.
    const Case cases[] = {
        {"taken.prn", OFN_OVERWRITEPROMPT, IDNO, false},
        {"taken.prn", OFN_OVERWRITEPROMPT, IDYES, true},
        {"taken.prn", 0, 0, true},
        {"missing/new.prn", OFN_PATHMUSTEXIST, IDOK, false},
        {"locked.prn", OFN_NOREADONLYRETURN, IDOK, false},
        {"", 0, 0, false},  // a folder is no file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_dialog.Flags = c.flags;
        // The log runs on through all cases, so only its growth during this call is compared.
        const std::size_t boxes = m_policy->log().size();
        if (c.button != 0) m_policy->planAnswer(c.button);
        m_policy->planFileName(std::string(c.name).empty() ? m_folder.path().string() : c.name);
        // Planned only when a second question will come; left over, it would answer the next
        // case's first question.
        if (!c.taken) m_policy->planFileName("second.prn");
        ASSERT_EQ(GetSaveFileNameA(&m_dialog), TRUE);
        EXPECT_EQ(std::string(m_file.data()), inFolder(c.taken ? c.name : "second.prn"));
        EXPECT_EQ(m_policy->log().size(), boxes + (c.button != 0 ? 1 : 0));
        // Only a repeated question carries a refused name, so an empty one shows that the first
        // name was taken.
        EXPECT_EQ(m_policy->fileLog().back().question.refused_name.empty(), c.taken);
    }
}

// The Open dialog asks as an open question, takes only a file that exists when told so, and
// never asks before "overwriting".
TEST_F(SaveFileDialog, OpenTakesAnExistingFileOnly) {
    touch("present.txt");
    m_dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    m_policy->planFileName("absent.txt");
    m_policy->planFileName("present.txt");
    ASSERT_EQ(GetOpenFileNameA(&m_dialog), TRUE);
    EXPECT_EQ(std::string(m_file.data()), inFolder("present.txt"));
    const auto questions = m_policy->fileLog();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_FALSE(questions[0].question.save);
    EXPECT_EQ(questions[0].question.title, "Open");
    EXPECT_EQ(questions[1].question.refused_name, inFolder("absent.txt"));
    ASSERT_EQ(m_policy->log().size(), 1u);  // "File not found", no replace question
    EXPECT_NE(m_policy->log()[0].question.text.find("File not found."), std::string::npos);

    // Without OFN_FILEMUSTEXIST the Open dialog accepts a name that has no file behind it.
    m_dialog.Flags = 0;
    m_policy->planFileName("new.txt");
    ASSERT_EQ(GetOpenFileNameA(&m_dialog), TRUE);
    EXPECT_EQ(std::string(m_file.data()), inFolder("new.txt"));
}

TEST_F(SaveFileDialog, ReportsWhatItCannotDo) {
    std::array<char, 8> small{};
    m_dialog.lpstrFile = small.data();
    m_dialog.nMaxFile = static_cast<DWORD>(small.size());
    m_policy->planFileName("a-long-file-name.prn");
    EXPECT_EQ(GetSaveFileNameA(&m_dialog), FALSE);
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    const std::size_t needed = inFolder("a-long-file-name.prn").size() + 1;
    // The buffer's first two bytes hold the needed size, low byte first. The casts matter where
    // char is signed: a low byte of 200 would otherwise read as -56 and spoil the sum.
    EXPECT_EQ(static_cast<unsigned char>(small[0]) | static_cast<unsigned char>(small[1]) << 8,
              needed);

    OPENFILENAMEA wrong = m_dialog;
    wrong.lStructSize = 12;
    EXPECT_EQ(GetSaveFileNameA(&wrong), FALSE);
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    EXPECT_EQ(GetSaveFileNameA(nullptr), FALSE);

    // A description without its patterns ends the filter list; nothing past it is read.
    static const char kShortFilter[] = "Only a description\0";
    // The eight-byte buffer would fail again for any path in the folder, so the full one goes back
    // in before the filter is tried.
    m_dialog.lpstrFile = m_file.data();
    m_dialog.nMaxFile = static_cast<DWORD>(m_file.size());
    m_dialog.lpstrFilter = kShortFilter;
    m_policy->planFileName("x.prn");
    EXPECT_EQ(GetSaveFileNameA(&m_dialog), TRUE);
    EXPECT_TRUE(m_policy->fileLog().back().question.filters.empty());
}

}  // namespace
