// The COM server inside the test program: class objects, the engine's life and start, the
// application print object and the module state.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "engine/app_print.h"
#include "engine/module.h"
#include "engine/module_state.h"
#include "engine/press_room_com.h"
#include "engine/press_room_factory.h"
#include "engine/print_spooler_object.h"
#include "foundation/module_state.h"
#include "platform/resources/resources.h"
#include "platform/ui/win_app.h"
#include "printer_test_support.h"
#include "testing/temp_dir.h"

using namespace pressroom;

namespace {

// Threads of this process; the engine's workers come and go with it.
int countThreads() {
    // The kernel lists one directory entry per thread here. If the directory cannot be opened the
    // result is 0, which a running process never has.
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        // Skips the entries for the directory itself and its parent, which are not threads.
        while (const dirent* entry = ::readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        ::closedir(tasks);
    }
    return count;
}

// The count once it has stayed the same for a while (at most about five seconds): a stopped
// worker's thread ends shortly after its owner let it go.
int settledThreadCount() {
    // Needs four equal readings in a row after the one they are compared with, about 200 ms
    // without change. With readings 7, 6, 6, 6, 6, 6 the drop to 6 sets same back to 0, and the
    // four that follow end the loop. If the count never settles, the last reading is returned.
    int count = countThreads();
    for (int same = 0, round = 0; same < 4 && round < 100; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int now = countThreads();
        same = now == count ? same + 1 : 0;
        count = now;
    }
    return count;
}

// Starts each test with a freshly reset module and a baseline of its object count, so tests can
// state how many objects they made themselves.
class ServerTest : public printer_test::PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        // The code runs inside the test program: name the module as the server file is named.
        resetPressRoomModuleForTests("pressroom.so");
        // Taken after the base SetUp, which makes the fixture's spooler object, and after the
        // module reset, so neither shows up in objectsMade().
        m_objects_before = GetModuleObjectCount();
    }
    void TearDown() override {
        // The module is reset before the base class removes the spooler object, the clock and then
        // the printer file's environment, so an engine left by a test ends while they still exist.
        resetPressRoomModuleForTests();
        PrinterTest::TearDown();
    }

    // The caller owns the returned reference and must release it. A failed request is only
    // recorded as a test failure, and the pointer returned is then null.
    static IClassFactory* factoryOf(REFCLSID clsid) {
        void* out = nullptr;
        EXPECT_EQ(GetPressRoomClassObject(clsid, IID_IClassFactory, &out), S_OK);
        return static_cast<IClassFactory*>(out);
    }
    // The fixture's own spooler object counts too: only what the test made is looked at.
    LONG objectsMade() const { return GetModuleObjectCount() - m_objects_before; }

    // T must be the interface that iid names, because the void pointer is cast without any check.
    // The factory is released before returning; the new object does not depend on it.
    template <class T>
    static T* create(REFIID iid) {
        IClassFactory* factory = factoryOf(CLSID_PressRoom);
        void* out = nullptr;
        EXPECT_EQ(factory->CreateInstance(nullptr, iid, &out), S_OK);
        factory->Release();
        return static_cast<T*>(out);
    }

private:
    LONG m_objects_before = 0;
};

TEST(ElapsedTicks, CountsAWrapAsTheRestOfTheCounter) {
    struct Case {
        DWORD now, then, want;
    };
    // After a wrap the wanted result is the rest of the counter plus the new value: for 3 and
    // 0xFFFFFFF0 that is 15 + 3 = 18, or 0x12. Plain unsigned subtraction would give 19, so
    // replacing the function with now - then fails this row and the next.
    const Case cases[] = {{10, 3, 7},
                          {5, 5, 0},
                          {3, 0xFFFFFFF0u, 0x12},
                          {0, 0xFFFFFFFFu, 0},
                          {0xFFFFFFFFu, 0, 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.now << " - " << c.then);
        EXPECT_EQ(ElapsedTicks(c.now, c.then), c.want);
    }
}

TEST_F(ServerTest, ClassObjectsByClassAndInterface) {
    const CLSID unknown_class = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    struct Case {
        const char* name;
        // The table holds references, so the identifiers must outlive it; unknown_class is
        // declared before it for that reason.
        const CLSID& clsid;
        const IID& iid;
        HRESULT want;
    };
    const Case cases[] = {
        {"document class", CLSID_PressRoom, IID_IClassFactory, S_OK},
        {"spooler class", CLSID_PrintSpooler, IID_IUnknown, S_OK},
        {"unknown class", unknown_class, IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        // The class object is asked and released at once: nothing stays alive.
        {"spooler class, object's interface", CLSID_PrintSpooler, IID_IPrintSpooler, E_NOINTERFACE},
        {"document class, object's interface", CLSID_PressRoom, IID_IDocPrint, E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a non-null value, so the null check below proves that the call itself cleared
        // the pointer.
        void* out = &out;
        EXPECT_EQ(GetPressRoomClassObject(c.clsid, c.iid, &out), c.want);
        if (c.want == S_OK) {
            ASSERT_NE(out, nullptr);
            static_cast<IUnknown*>(out)->Release();
        } else if (c.want == E_NOINTERFACE) {
            // Clearing the pointer is checked only for a refused interface; for an unknown class
            // the return code alone is compared.
            EXPECT_EQ(out, nullptr);
        }
    }
    EXPECT_EQ(objectsMade(), 0);
}

TEST_F(ServerTest, CreateInstanceRefusesAggregationAndKeepsTheEngineOfAnUnknownInterface) {
    IClassFactory* factory = factoryOf(CLSID_PressRoom);
    void* out = &out;
    // A non-null value that is no real object. The factory has to refuse it without calling
    // through it, as any call would be undefined.
    IUnknown* outer = reinterpret_cast<IUnknown*>(&out);
    EXPECT_EQ(factory->CreateInstance(outer, IID_IAppPrint, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    // The refusal comes before the engine is built.
    EXPECT_EQ(PressRoomEngine(), nullptr);

    // An interface the new object lacks is reported as E_OUTOFMEMORY, not as E_NOINTERFACE.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintSpooler, &out), E_OUTOFMEMORY);
    EXPECT_EQ(out, nullptr);
    CPressRoomCom* engine = PressRoomEngine();
    ASSERT_NE(engine, nullptr) << "the engine built for the refused interface stays";
    // The waiting engine does not add to the module's object count, so a count of 0 does not mean
    // that no engine exists.
    EXPECT_EQ(objectsMade(), 0);

    // The next object takes the engine over, and its release ends it.
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IAppPrint, &out), S_OK);
    EXPECT_EQ(PressRoomEngine(), engine);
    // Only the application object counts here; the engine's own spooler object joins the count
    // once the engine has been started.
    EXPECT_EQ(objectsMade(), 1);
    static_cast<IAppPrint*>(out)->Release();
    EXPECT_EQ(PressRoomEngine(), nullptr);
    EXPECT_EQ(objectsMade(), 0);

    // An engine that no object took goes when the module is unloaded.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintSpooler, &out), E_OUTOFMEMORY);
    ASSERT_NE(PressRoomEngine(), nullptr);
    factory->Release();
    // Stands in for unloading the module, and must end the engine although no object was ever
    // released.
    resetPressRoomModuleForTests("pressroom.so");
    EXPECT_EQ(PressRoomEngine(), nullptr);
}

TEST_F(ServerTest, EitherClassObjectCountsServerLocks) {
    for (const CLSID* clsid : {&CLSID_PressRoom, &CLSID_PrintSpooler}) {
        // Compared with a starting value, so the test checks the change made by each lock and not
        // an absolute count.
        const LONG before = GetServerLockCount();
        IClassFactory* factory = factoryOf(*clsid);
        EXPECT_EQ(factory->LockServer(TRUE), S_OK);
        EXPECT_EQ(GetServerLockCount(), before + 1);
        EXPECT_EQ(factory->LockServer(FALSE), S_OK);
        EXPECT_EQ(GetServerLockCount(), before);
        factory->Release();
    }
}

TEST_F(ServerTest, TwoDocumentsShareOneEngineWhoseLastReleaseStopsTheWorkers) {
    {
        // One engine first: the platform's process-wide services start their threads on first
        // use and keep them.
        auto* warm_up = create<IAppPrint>(IID_IAppPrint);
        ASSERT_EQ(warm_up->Initialize(kAppCodeSR9, "Tests", "EN", 0), S_OK);
        warm_up->Release();
    }
    // Waits for the warm-up engine's workers to end; counting at once could include them and make
    // the baseline too high.
    const int threads_before = settledThreadCount();
    auto* first = create<IDocPrint>(IID_IDocPrint);
    auto* second = create<IDocPrint>(IID_IDocPrint);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    CPressRoomCom* engine = PressRoomEngine();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(first->Initialize(0, "EN", kAppCodeSR9, nullptr, 1), S_OK);
    EXPECT_TRUE(engine->IsStarted());
    // Initializing a second document on an engine that already runs succeeds and keeps the same
    // engine.
    EXPECT_EQ(second->Initialize(0, "EN", kAppCodeSR9, nullptr, 1), S_OK);
    EXPECT_EQ(PressRoomEngine(), engine);
    // Read at once and not through settledThreadCount(), since it only has to be above the
    // baseline while the engine lives.
    EXPECT_GT(countThreads(), threads_before) << "the managers' workers run";

    EXPECT_EQ(objectsMade(), 3) << "both documents and the engine's spooler object";
    first->Release();
    EXPECT_EQ(PressRoomEngine(), engine);
    // The first document is gone, while the second and the engine's spooler object remain.
    EXPECT_EQ(objectsMade(), 2);
    second->Release();
    EXPECT_EQ(PressRoomEngine(), nullptr);
    EXPECT_EQ(settledThreadCount(), threads_before) << "the workers ended with the engine";
    EXPECT_EQ(objectsMade(), 0);
}

TEST_F(ServerTest, ApplicationTextByIdAndSize) {
    auto* app = create<IAppPrint>(IID_IAppPrint);
    ASSERT_NE(app, nullptr);
    DWORD length = 0;
    // The text comes from the module's own bundle, which the start loads.
    EXPECT_EQ(app->GetTextLength(kAppTextId, &length), E_INVALIDARG);
    ASSERT_EQ(app->Initialize(kAppCodeSR9, "Tests", "EN", 0), S_OK);
    const std::string text = "Print services";  // text 30410 of the English bundle
    EXPECT_EQ(app->GetTextLength(kAppTextId, &length), S_OK);
    // The length includes the terminating null: 14 characters give 15.
    EXPECT_EQ(length, text.size() + 1);
    // An id without a text gives E_INVALIDARG, while a null output pointer gives E_FAIL; GetText
    // below keeps the same distinction.
    EXPECT_EQ(app->GetTextLength(517, &length), E_INVALIDARG);
    EXPECT_EQ(app->GetTextLength(kAppTextId, nullptr), E_FAIL);

    BYTE buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    // One byte short, 14 where 15 are needed: the text is refused as a whole and not cut, unlike
    // GetLanguage, which shortens.
    EXPECT_EQ(app->GetText(kAppTextId, static_cast<DWORD>(text.size()), buffer),
              STG_E_INSUFFICIENTMEMORY);
    EXPECT_EQ(buffer[0], 'x') << "a short buffer is left untouched";
    EXPECT_EQ(app->GetText(kAppTextId, static_cast<DWORD>(text.size() + 1), buffer), S_OK);
    // Both strings are built with an explicit length of 15, so the terminating null is compared
    // too.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), text.size() + 1),
              std::string(text.c_str(), text.size() + 1));
    EXPECT_EQ(app->GetText(517, sizeof buffer, buffer), E_INVALIDARG);
    EXPECT_EQ(app->GetText(kAppTextId, sizeof buffer, nullptr), E_FAIL);
    app->Release();
}

TEST_F(ServerTest, AFailedLanguageLoadIsRetriedByTheNextStartWithTheSameLanguage) {
    auto* app = create<IAppPrint>(IID_IAppPrint);
    ASSERT_NE(app, nullptr);
    CPressRoomCom* engine = PressRoomEngine();
    {
        testing_support::TempDir empty;
        // Points the data directory at an empty one for this block only. It is declared after the
        // directory and so is destroyed first, which brings the bundles back for the second start.
        testing_support::ScopedEnv no_bundles("FLARION_DATA_DIR", empty.path().string());
        EXPECT_EQ(app->Initialize(kAppCodeSR9, "Tests", "EN", 0), E_UNEXPECTED);
        EXPECT_FALSE(engine->IsStarted());
        EXPECT_EQ(pressRoomModule().resourceHandle(), nullptr) << "the built-in texts stay";
        // Filled beforehand, so the empty string expected below must have been written by the
        // call.
        char language[8] = "x";
        EXPECT_EQ(engine->GetLanguage(sizeof language, language), S_OK);
        EXPECT_STREQ(language, "") << "the language is not taken before its texts are";
    }
    // The same language as in the failed start. Had the engine remembered it then, it could take
    // the language as loaded and skip the load.
    EXPECT_EQ(app->Initialize(kAppCodeSR9, "Tests", "EN", 0), S_OK);
    EXPECT_TRUE(engine->IsStarted());
    EXPECT_NE(pressRoomModule().resourceHandle(), nullptr);
    EXPECT_EQ(engine->GetCaptionText(), "Tests");
    app->Release();
}

TEST_F(ServerTest, TheModuleRegistersTheJobServersStatusMessage) {
    const UINT message = pressRoomModule().jobStatusMessage();
    // RegisterWindowMessage hands out numbers from 0xC000 to 0xFFFF and gives the same number for
    // the same string, so registering the text again serves as a lookup.
    EXPECT_GE(message, 0xC000u);
    EXPECT_EQ(message, RegisterWindowMessageA("Press room, Server Job Status Message"));
}

// The exit cleanup lets go of a registered shared object first when the module goes; pressroom
// registers none.
TEST_F(ServerTest, TheExitCleanupGoesFirstAtUnload) {
    // Lives on the stack and only counts its references, so reaching zero would not delete it. The
    // reset further down has to come before the end of the test, or the cleanup would keep a
    // pointer to a dead object.
    struct Shared : IUnknown {
        HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG AddRef() override { return static_cast<ULONG>(++references); }
        ULONG Release() override {
            // Notes at the moment of release whether the foundation module still has its
            // repository, which shows that the cleanup ran before that was detached.
            repository_attached_at_release = foundation::foundationModule().repository() != nullptr;
            return static_cast<ULONG>(--references);
        }
        int references = 1;
        bool repository_attached_at_release = false;
    } shared;
    EXPECT_EQ(pressRoomModule().exitCleanup().SharedObject(), nullptr);
    pressRoomModule().exitCleanup().RegisterSharedObject(&shared);
    // One reference is the test's own and the second was taken by the registration.
    EXPECT_EQ(shared.references, 2);
    resetPressRoomModuleForTests("pressroom.so");
    EXPECT_EQ(shared.references, 1);
    EXPECT_TRUE(shared.repository_attached_at_release);
}

// Dialogs without a parent take the program's main window when it has one.
TEST_F(ServerTest, TheMainWindowIsTheProgramsWhenItHasOne) {
    auto* app = create<IAppPrint>(IID_IAppPrint);
    ASSERT_NE(app, nullptr);
    CPressRoomCom* engine = PressRoomEngine();
    ASSERT_NE(engine, nullptr);
    // Without a program object the engine falls back to the thread's active window.
    EXPECT_EQ(engine->GetMainWindow(), GetActiveWindow());
    {
        CWinApp program;
        CWnd main;
        ASSERT_TRUE(main.CreateEx(0, nullptr, "Main", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
        program.m_pMainWnd = &main;
        EXPECT_EQ(engine->GetMainWindow(), main.GetSafeHwnd());
        // Cleared before the window is destroyed, so the program never points at a dead window.
        program.m_pMainWnd = nullptr;
        main.DestroyWindow();
    }
    app->Release();
}

TEST_F(ServerTest, GetLanguageCutsToTheBuffer) {
    auto* app = create<IAppPrint>(IID_IAppPrint);
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(app->Initialize(kAppCodeSR9, "Tests", "ENU", 0), S_OK);
    CPressRoomCom* engine = PressRoomEngine();
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // A size of 3 leaves room for two letters and the null, so "ENU" becomes "EN". The fourth byte
    // lies beyond the stated size and must keep its x.
    EXPECT_EQ(engine->GetLanguage(3, buffer), S_OK);
    // The explicit length of 4 takes the comparison past the embedded null to the untouched byte.
    EXPECT_EQ(std::string(buffer, 4), std::string("EN\0x", 4));
    EXPECT_EQ(engine->GetLanguage(3, nullptr), E_UNEXPECTED);
    app->Release();
}

TEST_F(ServerTest, AReloadSwitchesToTheNewBundleAndAFailedOneLeavesTheBuiltInTexts) {
    auto* app = create<IAppPrint>(IID_IAppPrint);
    ASSERT_NE(app, nullptr);
    CPressRoomCom* engine = PressRoomEngine();
    // The reload works on an engine that has not been started; no Initialize call comes before it.
    ASSERT_TRUE(engine->ReloadLanguageLibrary());
    const HMODULE first = pressRoomModule().resourceHandle();
    ASSERT_TRUE(platform::isLiveBundle(first));
    {
        ModuleStateGuard state;
        // While a guard lives, resources are looked up in the module's own bundle.
        EXPECT_EQ(platform::resourceSource(), first);
    }
    {
        testing_support::TempDir empty;
        testing_support::ScopedEnv no_bundles("FLARION_DATA_DIR", empty.path().string());
        // A failed reload does not fall back to the bundle loaded before: the handle is null
        // afterwards.
        EXPECT_FALSE(engine->ReloadLanguageLibrary());
    }
    EXPECT_EQ(pressRoomModule().resourceHandle(), nullptr);
    {
        ModuleStateGuard state;
        EXPECT_EQ(platform::resourceSource(), nullptr) << "no freed bundle is current";
    }
    app->Release();
}

TEST_F(ServerTest, TheGuardPutsTheCallersSourceBack) {
    const HMODULE callers = platform::resourceSource();
    // Has to be non-null, or putting it back could not be told from the null source that the
    // module sets while it has no bundle.
    ASSERT_NE(callers, nullptr);
    {
        ModuleStateGuard outer;
        EXPECT_EQ(platform::resourceSource(), nullptr) << "the module has no bundle yet";
        { ModuleStateGuard inner; }
        // The inner guard has ended by now and must have put back the outer guard's source, not
        // the caller's.
        EXPECT_EQ(platform::resourceSource(), nullptr);
    }
    EXPECT_EQ(platform::resourceSource(), callers);
}

}  // namespace
