// The printer manager, the change monitor and the form list manager over the spooler stand-in.
#include "printers/printer_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "engine/texts.h"
#include "foundation/print_reg_key.h"
#include "printer_test_support.h"
#include "printers/form_list_manager.h"
#include "settings/utilities.h"
#include "ui/print_ui_interface.h"

using namespace pressroom;
using namespace printer_test;

namespace {

std::vector<std::string> namesOf(CPrinterManager& manager) {
    CStringArray names;
    manager.GetPrinterNames(names);
    std::vector<std::string> out;
    for (INT i = 0; i < names.GetSize(); ++i) out.emplace_back(names.GetAt(i));
    return out;
}

struct CountingSink : IPrinterInfoUpdate {
    std::atomic<int> lists{0};
    std::atomic<int> statuses{0};
    HRESULT OnPrinterListChanged() override {
        ++lists;
        return 0;
    }
    HRESULT OnPrinterStatusChanged() override {
        ++statuses;
        return 0;
    }
};

// Runs this thread's messages until `done` or the time is up.
template <typename Done>
bool pumpUntil(Done done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Whether `call` returns within 20 s on a thread of its own. When it does not, `release` runs so
// that the thread can end and the case can report instead of hanging.
template <typename Call, typename Release>
bool returnsInTime(Call call, Release release) {
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
    release();
    return false;
}

// A form list manager whose lock can stop a thread on its way in: the thread that asked for it
// waits at its next Lock until let go, and the unlocks of the other threads are counted.
class SteppedFormLists : public CFormListManager {
public:
    using CFormListManager::CFormListManager;

    void holdMyNextLock() {
        const std::lock_guard guard(m_mutex);
        m_held = std::this_thread::get_id();
    }
    bool waitUntilHeld() {
        std::unique_lock guard(m_mutex);
        if (!m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_arrived; }))
            return false;
        m_arrived = false;
        return true;
    }
    // Whether another thread unlocked within `limit` after this call.
    bool otherUnlocksWithin(std::chrono::milliseconds limit) {
        std::unique_lock guard(m_mutex);
        const int before = m_other_unlocks;
        return m_changed.wait_for(guard, limit, [&] { return m_other_unlocks > before; });
    }
    void letGo() {
        const std::lock_guard guard(m_mutex);
        m_let_go = true;
        m_changed.notify_all();
    }

    void Lock() override {
        {
            std::unique_lock guard(m_mutex);
            if (std::this_thread::get_id() == m_held) {
                m_held = {};
                m_arrived = true;
                m_changed.notify_all();
                m_changed.wait(guard, [&] { return m_let_go; });
                m_let_go = false;
            }
        }
        CFormListManager::Lock();
    }
    void Unlock() override {
        CFormListManager::Unlock();
        const std::lock_guard guard(m_mutex);
        if (std::this_thread::get_id() != m_main) ++m_other_unlocks;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const std::thread::id m_main = std::this_thread::get_id();
    std::thread::id m_held;
    bool m_arrived = false;
    bool m_let_go = false;
    int m_other_unlocks = 0;
};

class PrinterManagerTest : public PrinterTest {};

// A printer manager with its form list manager, both started as the engine starts them and
// stopped when the case ends.
struct Managers {
    explicit Managers(CountingSpooler& spooler, bool joined = true)
        : printers(&spooler), forms(&printers, &spooler) {
        if (joined) printers.SetFormListManager(&forms);
        forms.Start();
        printers.Initialize();
    }
    ~Managers() {
        forms.Stop();
        printers.Stop();
    }
    // The named printer, selected and complete.
    PrinterRef select(const char* name) {
        EXPECT_TRUE(printers.SelectPrinter(name)) << name;
        return printers.GetSelectedPrinter(TRUE);
    }

    CPrinterManager printers;
    CFormListManager forms;
};

}  // namespace

TEST_F(PrinterManagerTest, EnumeratesKeepsExistingPrintersAndFallsBackToTheFirstAsDefault) {
    CPrinterManager manager(&spooler());
    EXPECT_TRUE(manager.Initialize());
    EXPECT_EQ(namesOf(manager), (std::vector<std::string>{"Laser", "Mono"}));
    EXPECT_EQ(manager.GetDefaultPrinterName(), "Laser");
    ASSERT_TRUE(manager.SelectPrinter("Laser"));
    const PrinterRef laser = manager.GetSelectedPrinter(TRUE);
    ASSERT_TRUE(laser);
    EXPECT_TRUE(laser->IsDefault());

    // A new printer and no default any more: Laser keeps its object and what it loaded, the
    // first printer becomes the default.
    std::string text = kPrinters;
    text.replace(text.find("\"default\": \"Laser\","), 19, "");
    text.replace(text.find("{\"name\": \"Mono\""), 0,
                 R"({"name": "Added", "papers": [{"id": 9, "name": "A4", "size": [2100, 2970]}],
                     "output": {"folder": "out"}}, )");
    writePrinters(text);
    manager.RequestEnumeration();
    EXPECT_EQ(namesOf(manager), (std::vector<std::string>{"Laser", "Added", "Mono"}));
    const PrinterRef again = manager.GetSelectedPrinter(TRUE);
    EXPECT_EQ(again.get(), laser.get());
    EXPECT_TRUE(again->IsComplete());
    EXPECT_EQ(manager.GetDefaultPrinterName(), "Laser");

    // Selecting a name that is not there keeps the selection.
    EXPECT_FALSE(manager.SelectPrinter("Nowhere"));
    EXPECT_EQ(manager.GetSelectedPrinter(FALSE).get(), laser.get());
    manager.Stop();
}

TEST_F(PrinterManagerTest, ASelectionThatDoesNotCompleteInTimeAnswersFalseAndStaysSelected) {
    CPrinterManager manager(&spooler());
    manager.Initialize();
    ASSERT_EQ(manager.GetPrinterCount(), 2);
    EXPECT_EQ(manager.SetSelectWaitTime(150), 2000u);
    // While a print run holds the spooler, the worker cannot ask the driver anything.
    spooler().Lock();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(manager.SelectPrinter("Laser"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
    const PrinterRef selected = manager.GetSelectedPrinter(FALSE);
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->GetName(), "Laser");
    EXPECT_FALSE(manager.GetSelectedPrinter(TRUE));
    spooler().Unlock();
    // The worker goes on with it and the selection becomes ready.
    EXPECT_TRUE(manager.WaitForSelection(5000));
    EXPECT_TRUE(manager.GetSelectedPrinter(TRUE));
    manager.Stop();
}

// Threads that select a printer the worker cannot finish yet, with no limit on their wait: each
// returns once the printer is complete, and one left waiting when the manager stops returns
// then, with no printer selected. (Before, a selecting thread waited on one shared event that
// each waiter reset, and the stop never set it: the last case waited for ever.)
TEST_F(PrinterManagerTest, SelectingThreadsWithoutAWaitLimitEachGetTheirAnswer) {
    using std::chrono::seconds;
    {
        // A stop gives a worker held by the spooler a short while only.
        foundation::CPrintRegKey timeouts(
            (pressroom::GetPressRoomRegistryPath() + pressroom::kTimeoutsKey).c_str(), 0x2001F);
        ASSERT_TRUE(timeouts.SetDWORD("ThreadWaitForSelectOnInit", 200));
    }
    CPrinterManager manager(&spooler());
    manager.Initialize();
    ASSERT_EQ(manager.GetPrinterCount(), 2);
    manager.SetSelectWaitTime(INFINITE);
    spooler().Lock();  // the worker cannot finish a printer meanwhile
    std::vector<std::future<BOOL>> selections;
    for (int i = 0; i < 4; ++i)
        selections.push_back(
            std::async(std::launch::async, [&] { return manager.SelectPrinter("Laser"); }));
    for (auto& selection : selections)
        EXPECT_EQ(selection.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    spooler().Unlock();
    for (auto& selection : selections) {
        ASSERT_EQ(selection.wait_for(seconds(60)), std::future_status::ready);
        EXPECT_TRUE(selection.get());
    }

    // The other printer, selected while the worker is held; the manager stops meanwhile (its
    // worker gives up on the printer at its step budget).
    spooler().Lock();
    auto waiting = std::async(std::launch::async, [&] { return manager.SelectPrinter("Mono"); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    manager.Stop();
    if (waiting.wait_for(seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "a selecting thread was left waiting by the stop";
        spooler().Unlock();
        manager.Initialize();  // a new worker's first signal lets it go
        waiting.wait();
        manager.Stop();
        return;
    }
    spooler().Unlock();
    EXPECT_FALSE(waiting.get());
    EXPECT_FALSE(manager.GetSelectedPrinter(FALSE));
}

TEST_F(PrinterManagerTest, PreloadRefreshesTheDefaultThenLocalThenNetworkPrinters) {
    writePrinters(R"({"default": "Deflt", "printers": [
        {"name": "Net", "network": true, "papers": [{"id": 9, "name": "A4", "size": [2100, 2970]}], "output": {"folder": "out"}},
        {"name": "Local", "papers": [{"id": 9, "name": "A4", "size": [2100, 2970]}], "output": {"folder": "out"}},
        {"name": "Deflt", "papers": [{"id": 9, "name": "A4", "size": [2100, 2970]}], "output": {"folder": "out"}}]})");
    CPrinterManager manager(&spooler());
    manager.Initialize();
    ASSERT_EQ(manager.GetPrinterCount(), 3);
    manager.PreloadAll();
    const PrinterRef fallback = manager.GetDefaultPrinter();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->GetName(), "Deflt");
    // The order in which the worker first opened each printer.
    std::vector<std::string> first;
    for (int i = 0; i < 500 && first.size() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        first.clear();
        for (const std::string& name : spooler().openedNames())
            if (std::find(first.begin(), first.end(), name) == first.end()) first.push_back(name);
    }
    EXPECT_EQ(first, (std::vector<std::string>{"Deflt", "Local", "Net"}));
    manager.Stop();
}

TEST_F(PrinterManagerTest, SummaryOfTheSettingsPrinter) {
    CPrinterManager manager(&spooler());
    manager.Initialize();
    ASSERT_TRUE(manager.SelectPrinter("Laser"));
    CPrintSettings settings(nullptr, "", 0x1, 0, 0);  // names a printer: empty is the default
    DeviceValuesRecord values{};
    ASSERT_TRUE(manager.GetPrinterSummary(settings, &values));
    EXPECT_STREQ(values.PrinterName, "Laser");
    EXPECT_GE(values.Copies, 1);
    settings.SetPrinterName("Mono");
    EXPECT_FALSE(manager.GetPrinterSummary(settings, &values));  // not loaded yet
    manager.Stop();
}

TEST_F(PrinterManagerTest, AChangedPrinterFileReachesAnAdvisedSink) {
    CPrinterManager manager(&spooler());
    ASSERT_TRUE(manager.Initialize());
    CountingSink sink;
    EXPECT_EQ(manager.Advise(&sink), S_OK);
    EXPECT_EQ(manager.Advise(nullptr), S_FALSE);
    ASSERT_EQ(manager.GetPrinterCount(), 2);

    std::string text = kPrinters;
    text.replace(text.find("{\"name\": \"Mono\""), 0,
                 R"({"name": "Added", "papers": [{"id": 9, "name": "A4", "size": [2100, 2970]}],
                     "output": {"folder": "out"}}, )");
    writePrinters(text);
    // The watcher notices within its period, the monitor's next tick tells the sink.
    EXPECT_TRUE(pumpUntil([&] { return sink.lists.load() > 0; }, std::chrono::seconds(8)));
    EXPECT_EQ(manager.GetPrinterCount(), 3);
    EXPECT_EQ(manager.Unadvise(&sink), S_OK);
    manager.Stop();
}

TEST_F(PrinterManagerTest, MonitorBroadcastsAndSinks) {
    CPrinterManager manager(&spooler());
    CPrinterInfoUpdateMonitor& monitor = manager.GetMonitor();
    CountingSink sink;
    monitor.Advise(&sink);
    monitor.Advise(&sink);
    struct Case {
        const char* section;
        int lists;
    };
    const Case cases[] = {{"Devices", 2}, {"intl", 0}, {"WINDOWS", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        sink.lists = 0;
        monitor.OnMessage(WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(c.section));
        monitor.OnMessage(WM_TIMER, kMonitorTimerId, 0);
        EXPECT_EQ(sink.lists.load(), c.lists);
    }
    monitor.Unadvise(&sink);
    sink.lists = 0;
    monitor.SetChangePending();
    monitor.OnMessage(WM_TIMER, kMonitorTimerId, 0);
    EXPECT_EQ(sink.lists.load(), 0);

    // A pending change waits while someone holds the manager for a print run.
    monitor.Advise(&sink);
    manager.HoldLock();
    std::thread([&] {
        monitor.SetChangePending();
        monitor.OnMessage(WM_TIMER, kMonitorTimerId, 0);
    }).join();
    EXPECT_EQ(sink.lists.load(), 0);
    manager.HoldUnlock();
    monitor.OnMessage(WM_TIMER, kMonitorTimerId, 0);
    EXPECT_EQ(sink.lists.load(), 1);
    manager.Stop();
}

TEST_F(PrinterManagerTest, PageListsJoinStandardAndDriverForms) {
    Managers m(spooler());
    CPrinterManager& manager = m.printers;
    CFormListManager& forms = m.forms;
    ASSERT_TRUE(manager.SelectPrinter("Laser"));
    const FormListRef held = forms.GetPageList();
    CFormList& page = *held;
    const std::string letter = loadText(30500);
    const CForm* listed = page.FindByName(letter);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->GetPaperId(), 1);
    EXPECT_EQ(page.FindByName("Letter 8.5x11"), nullptr);
    // The printer's own form now bears the standard name, with the standard size to show.
    const PrinterRef laser = manager.GetSelectedPrinter(TRUE);
    const CForm* own = laser->GetPrinterFormList().FindByName(letter);
    ASSERT_NE(own, nullptr);
    INT w = 0, h = 0;
    own->GetDisplaySize(w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(10200, 13200));

    const CForm* chou = page.FindByName("Japanese Env Chou 3");
    ASSERT_NE(chou, nullptr);
    EXPECT_EQ(chou->GetKind(), kFormKindEnvelope);
    const CForm* tabloid = page.FindByName(loadText(30502));
    ASSERT_NE(tabloid, nullptr);
    EXPECT_EQ(tabloid->GetPaperId(), kUserDefinedPaperId);
    EXPECT_EQ(tabloid->GetPaperSource(), 0);

    // The printable area is asked of the driver once.
    RECT first{}, second{};
    const std::string a4 = loadText(30508);
    const int before = spooler().create_ic.load();
    ASSERT_TRUE(forms.GetFormPrintableArea(a4.c_str(), &first));
    const int after_first = spooler().create_ic.load();
    EXPECT_GT(after_first, before);
    ASSERT_TRUE(forms.GetFormPrintableArea(a4.c_str(), &second));
    EXPECT_EQ(spooler().create_ic.load(), after_first);
    EXPECT_EQ(first.right, second.right);
    EXPECT_GT(first.left, 0);
    EXPECT_LT(first.right, 9921);
}

// The worker signals selection ready whenever it finds its queue empty; a selection made just
// as it starts may be woken by the pass that saw the queue before the printer was put in it.
// That wake is not the printer's: the selection still waits for its printer to complete.
TEST_F(PrinterManagerTest, ASelectionRightAfterTheStartWaitsForItsPrinter) {
    for (int start = 0; start < 200; ++start) {
        CPrinterManager manager(&spooler());
        manager.Initialize();
        manager.SetSelectWaitTime(60000);
        ASSERT_TRUE(manager.SelectPrinter("Mono")) << "start " << start;
        manager.Stop();
    }
}

TEST_F(PrinterManagerTest, TwoQuickBuildsLeaveThePageListOfTheSecond) {
    Managers m(spooler(), false);
    CPrinterManager& manager = m.printers;
    CFormListManager& forms = m.forms;
    ASSERT_TRUE(manager.SelectPrinter("Mono"));
    const PrinterRef mono = manager.GetSelectedPrinter(TRUE);
    ASSERT_TRUE(manager.SelectPrinter("Laser"));
    const PrinterRef laser = manager.GetSelectedPrinter(TRUE);
    forms.RequestBuild(mono.get());
    forms.RequestBuild(laser.get());
    forms.WaitForPrinter(laser.get());
    ASSERT_NE(laser->SharePageList().get(), nullptr);
    EXPECT_GE(laser->SharePageList().get()->GetCount(), kStandardFormCount);
    EXPECT_EQ(&*forms.GetPageList(), laser->SharePageList().get());
}

TEST_F(PrinterManagerTest, StatusChangesOfTheSelectedPrinterReachSinks) {
    CPrinterManager manager(&spooler());
    ASSERT_TRUE(manager.Initialize());
    ASSERT_TRUE(manager.SelectPrinter("Laser"));
    CPrinterInfoUpdateMonitor& monitor = manager.GetMonitor();
    CountingSink sink;
    monitor.Advise(&sink);
    // Ticks by hand: each starts a poll when the last one is done and reports a new text.
    const auto tickUntil = [&](int statuses) {
        for (int i = 0; i < 300 && sink.statuses.load() < statuses; ++i) {
            monitor.OnMessage(WM_TIMER, kMonitorTimerId, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return sink.statuses.load();
    };
    EXPECT_EQ(tickUntil(1), 1);
    const PrinterRef laser = manager.GetSelectedPrinter(TRUE);
    std::string text;
    laser->GetStatusMessage(text);
    EXPECT_EQ(text, loadText(kTextReady));

    std::string paused = kPrinters;
    paused.replace(paused.find("\"duplex\": true,"), 15,
                   "\"duplex\": true, \"status\": [\"paused\"],");
    writePrinters(paused);
    EXPECT_EQ(tickUntil(2), 2);
    laser->GetStatusMessage(text);
    EXPECT_EQ(text, loadText(30017) + " ");
    // The same text again is not reported again.
    for (int i = 0; i < 10; ++i) monitor.OnMessage(WM_TIMER, kMonitorTimerId, 0);
    EXPECT_EQ(sink.statuses.load(), 2);
    manager.Stop();
}

TEST_F(PrinterManagerTest, UpdateServerAnswersItsInterfacesAndForwardsToTheManager) {
    CPrinterManager manager(&spooler());
    auto* server = new CPrinterInfoUpdateServer(&manager);
    void* out = reinterpret_cast<void*>(1);
    const IID other = {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 4}};
    EXPECT_EQ(server->QueryInterface(other, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(server->QueryInterface(IID_IPrinterInfoUpdateServer, &out), S_OK);
    EXPECT_EQ(out, static_cast<IPrinterInfoUpdateServer*>(server));
    EXPECT_EQ(server->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(server->Release(), 1u);

    CountingSink sink;
    EXPECT_EQ(server->Advise(&sink), S_OK);
    manager.GetMonitor().NotifyPrinterStatusChanged();
    EXPECT_EQ(sink.statuses.load(), 1);
    EXPECT_EQ(server->Unadvise(&sink), S_OK);
    manager.GetMonitor().NotifyPrinterStatusChanged();
    EXPECT_EQ(sink.statuses.load(), 1);
    EXPECT_EQ(server->Release(), 0u);  // and gone
}

// The manager, its monitor and the dialog facade belong to their owner: a caller's
// QueryInterface and Release must leave them alive.
TEST_F(PrinterManagerTest, OwnedUpdateServersOutliveACallersReference) {
    CPrinterManager manager(&spooler());
    CPrintUIInterface facade(nullptr);
    IPrinterInfoUpdateServer* const servers[] = {&manager, &manager.GetMonitor(), &facade};
    for (IPrinterInfoUpdateServer* server : servers) {
        void* out = nullptr;
        ASSERT_EQ(server->QueryInterface(IID_IPrinterInfoUpdateServer, &out), S_OK);
        EXPECT_GE(static_cast<IUnknown*>(out)->Release(), 1u);
    }
    CountingSink sink;
    EXPECT_EQ(manager.Advise(&sink), S_OK);
    EXPECT_EQ(manager.Unadvise(&sink), S_OK);
}

// A caller (the job server matching a job's page) keeps the lists it was given while the
// manager discards, reloads or rebuilds them.
TEST_F(PrinterManagerTest, ListsGivenOutOutliveTheirReplacement) {
    Managers m(spooler());
    CPrinterManager& manager = m.printers;
    CFormListManager& forms = m.forms;
    ASSERT_TRUE(manager.SelectPrinter("Laser"));
    const PrinterRef laser = manager.GetSelectedPrinter(TRUE);
    forms.WaitForPrinter(laser.get());
    const std::string a4 = loadText(30508);
    const FormListRef page = forms.GetPageList();
    const FormListRef own = forms.GetPrinterFormList();
    const std::size_t count = page->GetCount();
    ASSERT_GT(count, 0u);
    forms.DiscardPageList(laser.get());
    EXPECT_EQ(page->GetCount(), count);
    EXPECT_NE(page->FindByName(a4), nullptr);
    forms.RebuildCurrentPrinter();
    forms.WaitForPrinter(laser.get());
    const FormListRef second = forms.GetPageList();
    ASSERT_EQ(&*second, laser->SharePageList().get());
    forms.ReloadAll();
    // The reload's build renames the printer's own forms in place: read them once it is done.
    forms.WaitForPrinter(laser.get());
    EXPECT_NE(second->FindByName(a4), nullptr);
    EXPECT_GT(own->GetCount(), 0u);
}

// The default form joins the standard list when the list lacks it, also while builds read the
// list on the worker (run under a thread checker this shows the two never overlap).
TEST_F(PrinterManagerTest, TheDefaultFormJoinsTheStandardListBesideBuilds) {
    Managers m(spooler());
    CPrinterManager& manager = m.printers;
    CFormListManager& forms = m.forms;
    ASSERT_TRUE(manager.SelectPrinter("Laser"));
    const PrinterRef laser = manager.GetSelectedPrinter(TRUE);
    const std::string name = forms.GetStandardList().GetDefaultFormName();
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        forms.WaitForPrinter(laser.get());
        forms.GetStandardList().Remove(name);  // the worker is idle
        forms.DiscardPageList(laser.get());
        forms.RequestBuild(laser.get());
        tagFORM form{};
        forms.GetDefaultForm(&form);
        EXPECT_EQ(recordName(form), name);
        EXPECT_NE(forms.GetStandardList().FindByName(name), nullptr);
    }
}

// Changes made only in memory go when the lists are read again, and stay once stored.
TEST_F(PrinterManagerTest, FormListsAreStoredAndReadAgain) {
    Managers m(spooler());
    const PrinterRef laser = m.select("Laser");
    m.forms.WaitForPrinter(laser.get());
    CFormList& standard = m.forms.GetStandardList();
    CPrinterFormList& own = laser->GetPrinterFormList();
    const std::string a4 = loadText(30508);
    ASSERT_NE(standard.FindByName(a4), nullptr);
    const INT width = standard.FindByName(a4)->GetWidth();
    const std::string driver_form = "Japanese Env Chou 3";
    ASSERT_NE(own.FindByName(driver_form), nullptr);

    const auto changeInMemory = [&] {
        tagFORM wider{};
        standard.FindByName(a4)->ToRecord(wider);
        wider.width += 1200;
        ASSERT_NE(standard.ReplaceForm(a4, wider), nullptr);
        own.Remove(driver_form);
    };
    changeInMemory();
    EXPECT_TRUE(m.forms.LoadFormLists());
    // Loading starts a build that renames the printer's own forms in place: they are read once
    // it is done.
    m.forms.WaitForPrinter(laser.get());
    EXPECT_EQ(standard.FindByName(a4)->GetWidth(), width);
    EXPECT_NE(own.FindByName(driver_form), nullptr);
    ASSERT_NE(laser->SharePageList().get(), nullptr);
    EXPECT_EQ(m.forms.GetPageList()->FindByName(a4)->GetWidth(), width);

    changeInMemory();
    EXPECT_TRUE(m.forms.SaveFormLists());
    EXPECT_TRUE(m.forms.LoadFormLists());
    m.forms.WaitForPrinter(laser.get());
    EXPECT_EQ(standard.FindByName(a4)->GetWidth(), width + 1200);
    // Storing writes the forms there are; a form removed only in memory is read back.
    EXPECT_NE(own.FindByName(driver_form), nullptr);
    EXPECT_EQ(m.forms.GetPageList()->FindByName(a4)->GetWidth(), width + 1200);
}

// The page list given out without a printer stays whole while a reload makes a new one.
TEST_F(PrinterManagerTest, TheListWithoutAPrinterOutlivesAReload) {
    Managers m(spooler());
    m.forms.RequestBuild(nullptr);
    const FormListRef page = m.forms.GetPageList();
    const std::string a4 = loadText(30508);
    const CForm* form = page->FindByName(a4);
    ASSERT_NE(form, nullptr);
    const INT width = form->GetWidth();
    const std::size_t count = page->GetCount();
    m.forms.ReloadAll();
    const FormListRef next = m.forms.GetPageList();
    EXPECT_EQ(form->GetWidth(), width);
    EXPECT_EQ(page->GetCount(), count);
    EXPECT_EQ(next->GetCount(), count);
}

// A build renames the driver's forms while readers look at them under the manager's lock: the
// build renames under the same lock. ("Letter 8.5x11" is narrower than the standard Letter, so
// every build replaces it.)
TEST_F(PrinterManagerTest, BuildsRenameThePrintersFormsUnderTheLock) {
    Managers m(spooler());
    const PrinterRef laser = m.select("Laser");
    m.forms.WaitForPrinter(laser.get());
    const FormListRef own = m.forms.GetPrinterFormList();
    std::atomic<bool> done{false};
    std::thread builds([&] {
        for (int round = 0; round < 400; ++round) {
            m.forms.DiscardPageList(laser.get());
            m.forms.RequestBuild(laser.get());
            m.forms.WaitForPrinter(laser.get());
        }
        done = true;
    });
    const std::string letter_name = loadText(30500);
    const auto read = [&] {
        std::size_t names = 0;
        while (!done) {
            m.forms.Lock();
            own->forEach([&](CForm& form) { names += form.GetName().size(); });
            if (const CForm* letter = own->FindByName(letter_name))
                names += letter->GetName().size();
            m.forms.Unlock();
        }
        return names;
    };
    std::size_t other_names = 0;
    std::thread reader([&] { other_names = read(); });
    const std::size_t names = read();
    builds.join();
    reader.join();
    EXPECT_GT(names + other_names, 0u);
}

TEST_F(PrinterManagerTest, PageListsWithoutAPrinterAndRebuilt) {
    Managers m(spooler());
    CPrinterManager& manager = m.printers;
    CFormListManager& forms = m.forms;
    // No printer selected: the standard forms, with the page as the printable area.
    forms.RequestBuild(nullptr);
    CFormList& standard = *forms.GetPageList();  // the manager's own list
    EXPECT_EQ(standard.GetCount(), forms.GetStandardList().GetCount());
    EXPECT_EQ(forms.GetPrinterFormList()->GetCount(), 0u);
    RECT area{};
    const std::string a4 = loadText(30508);
    ASSERT_TRUE(forms.GetFormPrintableArea(a4.c_str(), &area));
    EXPECT_EQ(area.right, 9921);
    EXPECT_EQ(area.bottom, 14031);
    EXPECT_FALSE(forms.GetFormPrintableArea("No such form", &area));

    ASSERT_TRUE(manager.SelectPrinter("Laser"));
    const PrinterRef laser = manager.GetSelectedPrinter(TRUE);
    CFormList* first = &*forms.GetPageList();
    EXPECT_EQ(first, laser->SharePageList().get());
    forms.DiscardPageList(laser.get());
    EXPECT_EQ(laser->SharePageList().get(), nullptr);
    forms.RebuildCurrentPrinter();
    EXPECT_NE(&*forms.GetPageList(), &standard);
    ASSERT_NE(laser->SharePageList().get(), nullptr);
    forms.ReloadAll();
    forms.WaitForPrinter(laser.get());
    ASSERT_NE(laser->SharePageList().get(), nullptr);
    EXPECT_NE(laser->SharePageList().get()->FindByName(loadText(30500)), nullptr);
}

// An engine whose start stopped after the printer manager started and before the form list
// manager did: a job's selection requests a build, and its form lookups must not wait for ever
// for a worker that does not exist. Once the manager starts, the kept request is built.
TEST_F(PrinterManagerTest, ABuildRequestedBeforeTheStartLeavesNoWaitWithoutEnd) {
    CPrinterManager printers(&spooler());
    CFormListManager forms(&printers, &spooler());
    printers.SetFormListManager(&forms);
    printers.Initialize();
    ASSERT_TRUE(printers.SelectPrinter("Laser"));
    const PrinterRef laser = printers.GetSelectedPrinter(TRUE);
    const auto release = [&] {
        forms.Start();
        forms.RequestBuild(nullptr);
    };
    EXPECT_TRUE(returnsInTime([&] { forms.GetPrinterFormList(); }, release))
        << "a form lookup waited for a build that no worker runs";
    EXPECT_TRUE(returnsInTime([&] { forms.WaitForPrinter(laser.get()); }, release));

    ASSERT_TRUE(forms.Start());
    forms.WaitForPrinter(laser.get());
    ASSERT_NE(laser->SharePageList().get(), nullptr);
    EXPECT_EQ(&*forms.GetPageList(), laser->SharePageList().get());
    forms.Stop();
    printers.Stop();
}

// A request made as the worker begins a step: the step takes the request whole or leaves it
// whole for the next step, so the printer asked for gets its page list. Here the requester is
// stopped on its way into the manager's lock while the worker begins a step; the worker's step
// goes ahead as far as it can (at most a second) before the requester goes on.
TEST_F(PrinterManagerTest, ARequestMadeAsAStepBeginsIsBuilt) {
    CPrinterManager printers(&spooler());
    SteppedFormLists forms(&printers, &spooler());
    forms.Start();
    printers.Initialize();
    ASSERT_TRUE(printers.SelectPrinter("Laser"));
    const PrinterRef laser = printers.GetSelectedPrinter(TRUE);
    forms.RequestBuild(laser.get());
    forms.WaitForPrinter(laser.get());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        forms.DiscardPageList(laser.get());
        std::thread requester([&] {
            forms.holdMyNextLock();
            forms.RequestBuild(laser.get());
        });
        ASSERT_TRUE(forms.waitUntilHeld());
        forms.Wake();
        forms.otherUnlocksWithin(std::chrono::seconds(1));
        forms.letGo();
        requester.join();
        forms.WaitForPrinter(laser.get());
        forms.GetPageList();
        EXPECT_NE(laser->SharePageList().get(), nullptr) << "the request was lost";
    }
    forms.Stop();
    printers.Stop();
}
