#pragma once
// For tests that run themed dialogs: a script of steps for the modal loop, and the theming state
// (cached brushes, the theme manager's switches) put back after each test.
#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/modal.h"
#include "skinhub/skinhub.h"
#include "skinkit/dialog_utility.h"

namespace skinkit_test {

class ScriptedThemedTest : public testing::Test {
protected:
    void SetUp() override { platform::ui::setThreadScript(m_script); }
    void TearDown() override {
        platform::ui::setThreadScript(nullptr);
        VtrTheming::ShutdownSkinKit();
        skinhub::resetSwitches();
    }
    std::shared_ptr<platform::ui::StepScript> m_script =
        std::make_shared<platform::ui::StepScript>();
};

}  // namespace skinkit_test
