/*
 * Checks which button MessageBoxA reports when a question policy answers in place of a user. The
 * fixture installs an AutoAnswerPolicy for each test and puts the former policy back afterwards.
 * The tests go from default buttons to answers planned ahead and the log, and end with a policy
 * whose answer the box does not offer.
 */
#include "platform/window/message_box.h"

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"

namespace {

class MessageBox : public ::testing::Test {
protected:
    void SetUp() override { m_previous = platform::setQuestionPolicy(m_policy); }
    // Restores the policy from before SetUp even when a test has installed another one in the
    // meantime.
    void TearDown() override { platform::setQuestionPolicy(m_previous); }
    std::shared_ptr<platform::AutoAnswerPolicy> m_policy =
        std::make_shared<platform::AutoAnswerPolicy>();
    std::shared_ptr<platform::QuestionPolicy> m_previous;
};

TEST_F(MessageBox, AnswersWithTheDefaultButton) {
    struct Case {
        UINT type;
        int answer;
    };
    // The type combines a button set, a default button and flags such as the icon, which do not
    // change the answer.
    const Case cases[] = {
        {MB_OK | MB_ICONWARNING, IDOK},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO},
        {MB_YESNO, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON3, IDOK},  // no third button: the first
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_CANCELTRYCONTINUE | MB_TASKMODAL, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.answer);
    }
    // Button sets end at 6, MB_CANCELTRYCONTINUE. An unknown one fails with 0 and leaves no entry
    // in the log, as the count below shows.
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", 0x7), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(m_policy->log().size(), std::size(cases));
}

TEST_F(MessageBox, PlannedAnswersAndTheLog) {
    // Planned answers are used up in order, one for each box.
    m_policy->planAnswer(IDYES);
    m_policy->planAnswer(IDRETRY);  // not offered by the second box: its default instead
    EXPECT_EQ(MessageBoxA(nullptr, "Cancel the print job?", "spoolhost",
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2),
              IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "second", nullptr, MB_YESNO | MB_DEFBUTTON2), IDNO);
    const auto log = m_policy->log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].question.text, "Cancel the print job?");
    EXPECT_EQ(log[0].question.caption, "spoolhost");
    EXPECT_EQ(log[0].answer, IDYES);
    // A null caption is recorded as "Error", the Win32 default title.
    EXPECT_EQ(log[1].question.caption, "Error");
    EXPECT_EQ(log[1].answer, IDNO);
}

TEST_F(MessageBox, AnAnswerTheBoxDoesNotOfferBecomesItsDefault) {
    struct Stubborn : platform::QuestionPolicy {
        // Returned whatever the box offers, so the correction to the default, IDCANCEL here, has
        // to happen outside the policy.
        int answer(const platform::Question&) override { return IDABORT; }
    };
    platform::setQuestionPolicy(std::make_shared<Stubborn>());
    EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
}

}  // namespace
