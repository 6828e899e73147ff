// The tool as the host meets it, under failing allocations: each allocation an entry makes is
// made to fail in turn, and each time the entry answers success or its failure value instead of
// letting an exception out into the host, and leaves no block behind.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "failing_allocations.h"
#include "lexitool/dictionary/tool_interface.h"
#include "platform/com/module_library.h"
#include "platform/registry/store_control.h"
#include "platform/window/input.h"
#include "platform/window/test_window.h"
#include "quiet_site.h"
#include "testing/sanitizers.h"
#include "tool_folder.h"

namespace {

using namespace lexitool::dictionary;
using dictionary_test::kExternalTool;
using dictionary_test::QuietSite;
using dictionary_test::Registrar;
using dictionary_test::ToolFolder;
using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);

// Loads the tool as a module and reaches it through its exported entries, with a real host window
// and a quiet site. The tests share one scheme, explained in the class object test: arm a failure,
// make one call, ask whether the failure struck, and repeat with a later allocation.
class ToolUnderFailingAllocations : public ::testing::Test {
protected:
    void SetUp() override {
        // Keeps the tests off the stored registry; TearDown switches back.
        platform::registry::useMemoryStore();
        // The host's Options button class, which the pane's template names.
        WNDCLASSA options{};
        // The class needs no behaviour of its own, but without it the template's Options control
        // could not be created. The result goes unchecked because the class may remain from an
        // earlier test.
        options.lpfnWndProc = &DefWindowProcA;
        options.lpszClassName = "MENUDROPDOWNBUTTON";
        RegisterClassA(&options);
        {
#if FLARION_TEST_ASAN
            // Libraries the module brings in keep tables their initializers allocate (pixman's)
            // until they unload with it, and then the tables look lost. Loading is not what
            // these tests count.
            __lsan::ScopedDisabler loading;
#endif
            auto loaded = platform::com::ModuleLibrary::load(m_folder.module());
            ASSERT_TRUE(loaded.has_value());
            m_module = std::move(*loaded);
        }
        m_get = reinterpret_cast<GetClassObject>(m_module->symbol("DllGetClassObject"));
        ASSERT_NE(m_get, nullptr);
    }
    void TearDown() override {
        // Unloaded before the store is reset, so that code run by the unloading still meets the
        // memory store.
        m_module.reset();
        platform::registry::resetStore();
    }
    // The caller owns the one reference and must release it. A failure is only recorded here and
    // null comes back, so callers check the pointer before using it.
    qyTool* makeTool() {
        void* out = nullptr;
        EXPECT_EQ(m_get(kExternalTool, IID_qyTool, &out), S_OK);
        return static_cast<qyTool*>(out);
    }

    window_testing::TestWindow m_host{900, 400};
    QuietSite m_site;
    GetClassObject m_get = nullptr;
    std::unique_ptr<platform::com::ModuleLibrary> m_module;

private:
    // Declared before the folder, whose initializer uses it; members are built in this order and
    // destroyed in reverse.
    Registrar m_registrar;
    ToolFolder m_folder{m_registrar};
};

// The module's start entry, run again after its stop, answers failure (and undoes its start).
TEST_F(ToolUnderFailingAllocations, TheStartEntryAnswersFailure) {
    using Entry = BOOL (*)();
    using Exit = void (*)();
    const auto start = reinterpret_cast<Entry>(m_module->symbol("FlarionModuleStart"));
    const auto stop = reinterpret_cast<Exit>(m_module->symbol("FlarionModuleStop"));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(stop, nullptr);
    // From the second round on, stop follows a start that may have failed, so it has to cope with
    // a start that was undone. The last round leaves the module started for TearDown to unload.
    for (long before = 0;; ++before) {
        stop();
        testing_support::failAllocationAfter(before);
        BOOL started = FALSE;
        EXPECT_NO_THROW(started = start()) << "allocation " << before;
        // A round with a failed allocation checks only that nothing is thrown; TRUE is required
        // once no allocation fails.
        const bool failed = testing_support::allocationFailed();
        if (!failed) {
            EXPECT_TRUE(started);
            break;
        }
    }
}

TEST_F(ToolUnderFailingAllocations, TheClassObjectEntryAnswersOutOfMemory) {
    // Each round lets one more allocation through before the failure. An entry that makes three
    // allocations fails in rounds 0, 1 and 2, and round 3 runs clean and ends the loop, so the
    // loop needs no count of the allocations in advance.
    for (long before = 0;; ++before) {
        testing_support::failAllocationAfter(before);
        void* out = nullptr;
        HRESULT result = E_FAIL;
        EXPECT_NO_THROW(result = m_get(kExternalTool, IID_qyTool, &out)) << "allocation " << before;
        // Asked straight after the call, before the release and the checks can allocate for
        // themselves.
        const bool failed = testing_support::allocationFailed();
        // An object may come back although an allocation failed, and it has to be released or it
        // would count as a leak.
        if (out != nullptr) static_cast<qyTool*>(out)->Release();
        if (!failed) {
            EXPECT_EQ(result, S_OK);
            break;
        }
        // Success is allowed because the entry may manage without the failed allocation. With
        // E_OUTOFMEMORY the pointer must be null, leaving the caller nothing to release.
        EXPECT_TRUE(result == S_OK || (result == E_OUTOFMEMORY && out == nullptr))
            << "allocation " << before << ": " << std::hex << result;
    }
}

TEST_F(ToolUnderFailingAllocations, EveryToolEntryAnswersItsFailureValue) {
    const qyToolVersion version{1, 10};
    const auto init = [&](qyTool* tool) {
        std::uint32_t kind = 1;
        return tool->Init(&kind, &version, 3, &m_site);
    };
    const std::uintptr_t window[2] = {reinterpret_cast<std::uintptr_t>(m_host.hwnd()), 0};
    const auto create = [&](qyTool* tool) {
        return tool->Create(kCreateWindow, window, nullptr, nullptr, nullptr);
    };
    // An ASSERT leaves only the lambda it stands in, not the test that called it.
    const auto initAndCreate = [&](qyTool* tool) {
        ASSERT_EQ(init(tool), kToolOk);
        ASSERT_EQ(create(tool), kToolOk);
    };
    const std::u16string word = u"word";
    const auto setText = [&](qyTool* tool) {
        // The four UTF-16 units of "word" make 8 bytes. The buffer is external, so it borrows them
        // and adds no allocation of its own to the count.
        const qyToolBuffer text(word.data(), 1, 8, 8, kToolBufferType, 0, 0);
        return tool->SetText(&text);
    };
    // One entry under test: prepare runs with allocations working, call runs with the failure
    // armed, and failure is the value accepted besides kToolOk.
    struct Case {
        const char* name;
        std::function<void(qyTool*)> prepare;
        std::function<std::int32_t(qyTool*)> call;
        std::int32_t failure;
    };
    const Case cases[] = {
        {"Init", [](qyTool*) {}, init, kToolOutOfMemory},
        {"Create", [&](qyTool* tool) { ASSERT_EQ(init(tool), kToolOk); }, create,
         kToolCreateFailed},
        {"SetText", initAndCreate, setText, kToolOutOfMemory},
        {"GetText",
         [&](qyTool* tool) {
             initAndCreate(tool);
             ASSERT_EQ(setText(tool), kToolOk);
         },
         [](qyTool* tool) {
             // Starts with no capacity, so that storing the text in it takes a new block, which is
             // one more allocation that can fail.
             qyToolBuffer out(nullptr, 0, 0, 0, 0, 0, 0);
             return tool->GetText(&out);
         },
         kToolOutOfMemory},
        {"PreTranslateMessage", initAndCreate,
         [&](qyTool* tool) {
             MSG message{};
             message.hwnd = m_host.hwnd();
             message.message = WM_KEYDOWN;
             message.wParam = VK_TAB;
             return tool->PreTranslateMessage(&message);
         },
         FALSE},
        {"Terminate", initAndCreate, [](qyTool* tool) { return tool->Terminate(); },
         kToolOutOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (long before = 0;; ++before) {
            // A fresh tool for each round, so that what one failure leaves in a tool cannot affect
            // the next round.
            qyTool* tool = makeTool();
            ASSERT_NE(tool, nullptr);
            c.prepare(tool);
            testing_support::failAllocationAfter(before);
            // Stays -1 if the call throws, as no result is then assigned.
            std::int32_t result = -1;
            EXPECT_NO_THROW(result = c.call(tool)) << "allocation " << before;
            const bool failed = testing_support::allocationFailed();
            tool->Release();
            if (!failed) {
                EXPECT_EQ(result, kToolOk);
                break;
            }
            EXPECT_TRUE(result == c.failure || result == kToolOk)
                << "allocation " << before << ": " << result;
        }
    }
}

// The host's last release destroys the pane: a failed allocation there must not end the process.
TEST_F(ToolUnderFailingAllocations, TheLastReleaseEndsThePane) {
    const qyToolVersion version{1, 10};
    const std::uintptr_t window[2] = {reinterpret_cast<std::uintptr_t>(m_host.hwnd()), 0};
    for (long before = 0;; ++before) {
        qyTool* tool = makeTool();
        ASSERT_NE(tool, nullptr);
        std::uint32_t kind = 1;
        ASSERT_EQ(tool->Init(&kind, &version, 3, &m_site), kToolOk);
        ASSERT_EQ(tool->Create(kCreateWindow, window, nullptr, nullptr, nullptr), kToolOk);
        // Set-up is over, so only the release is under test. It drops the sole reference and so
        // runs the destructors, where an escaping exception would end the process. There is no
        // result to compare: reaching the next round is the check.
        testing_support::failAllocationAfter(before);
        tool->Release();
        const bool failed = testing_support::allocationFailed();
        if (!failed) break;
    }
}

}  // namespace
