// The spooler object: its error mapping, parameter checks, locks and class object.
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/module.h"
#include "platform/base/errors.h"
#include "platform/base/os_version.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/handles.h"
#include "platform/spooler/spooler.h"
#include "spooler_object_fixture.h"

using pressroom::IPrintSpooler;
using spooler_object_test::SpoolerObjectTest;

namespace {

// Calls one spooler object against the fixture's test printers and checks the HRESULT, the values
// written through out pointers, and who may enter while a lock is held. Failures are produced with
// bad arguments, with printers that refuse, with a document sink that refuses or throws in
// StartPage, and with a runtime folder that cannot be created. Second threads show whether a lock
// is held or free, since the holder itself may always enter again. The last test leaves the
// fixture's object alone and makes its own through the class factory, following reference and
// module counts.
HANDLE handleValue(std::uintptr_t value) { return reinterpret_cast<HANDLE>(value); }

// A document sink whose StartPage refuses (without an error) or throws.
class PageSink final : public platform::gdi::DocumentSink {
public:
    enum class Page { Refuse, Throw };
    explicit PageSink(Page page) : m_page(page) {}
    // The job number 5 comes back through StartDoc, which shows that this sink took the document.
    int begin(const DOCINFOA&) override { return 5; }
    bool startPage() override {
        // An ordinary C++ exception carries no Win32 error, so the spooler object has to choose a
        // result for it by itself.
        if (m_page == Page::Throw) throw std::runtime_error("driver failed");
        return false;
    }
    bool page(const platform::gdi::PageImage&, const platform::gdi::PageDrawing&,
              const platform::gdi::DeviceProfile&, bool) override {
        return true;
    }
    bool end(const platform::gdi::DocumentBytes&) override { return true; }
    void abort() override {}

private:
    Page m_page;
};

}  // namespace

TEST_F(SpoolerObjectTest, FailuresMapToHresults) {
    IPrintSpooler& s = spooler();
    HANDLE h = nullptr;
    BOOL ok = TRUE;
    int answer = 0;
    // Eight bytes cannot hold a level 2 printer record, which makes the short buffer case fail.
    BYTE small[8];
    DWORD needed = 0;
    HANDLE slow = nullptr;
    // The buffer and level cases need a handle that is really open, so that their failure comes
    // from the size or the level.
    ASSERT_EQ(s.OpenPrinter("Slow", &slow, nullptr, &ok), S_OK);
    ASSERT_TRUE(ok);

    struct Case {
        const char* what;
        // The lambdas refer to the locals above and run only in the loop below, in table order.
        // What needed and answer hold afterwards therefore depends on the order of the rows.
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    const std::vector<Case> cases = {
        {"unknown printer", [&] { return s.OpenPrinter("Nobody", &h, nullptr, &ok); },
         HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME)},
        {"printer that refuses", [&] { return s.OpenPrinter("Refusing", &h, nullptr, &ok); },
         HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
        {"short buffer", [&] { return s.GetPrinter(slow, 2, small, sizeof small, &needed, &ok); },
         HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)},
        {"bad level",
         [&] {
             // A local of its own keeps needed at the size reported by the short buffer case,
             // which is checked after the loop.
             DWORD ignored = 0;
             return s.GetPrinter(slow, 3, small, sizeof small, &ignored, &ok);
         },
         HRESULT_FROM_WIN32(ERROR_INVALID_LEVEL)},
        {"closing no printer", [&] { return s.ClosePrinter(handleValue(0x1234), &ok); },
         HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE)},
        {"capability answering -1",
         [&] { return s.DeviceCapabilities("Refusing", "", DC_PAPERS, nullptr, nullptr, &answer); },
         HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
        {"capability",
         [&] { return s.DeviceCapabilities("Slow", "", DC_PAPERS, nullptr, nullptr, &answer); },
         S_OK},
        {"printer handle -1",
         [&] {
             LONG size = 0;
             return s.DocumentProperties(nullptr, INVALID_HANDLE_VALUE, "Slow", nullptr, nullptr, 0,
                                         &size);
         },
         E_INVALIDARG},
        {"printer handle 0xFFFFFFFF",
         [&] {
             // In a 64-bit program 0xFFFFFFFF is a different pointer from -1, so the 32-bit
             // spelling of the invalid handle needs its own row.
             LONG size = 0;
             return s.DocumentProperties(nullptr, handleValue(0xFFFFFFFFu), "Slow", nullptr,
                                         nullptr, 0, &size);
         },
         E_INVALIDARG},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;

    // A failed open leaves the handle at -1 and says so.
    h = nullptr;
    // 1801 is the number of ERROR_INVALID_PRINTER_NAME, the same error as in the first row.
    EXPECT_EQ(s.OpenPrinter("Nobody", &h, nullptr, &ok), HRESULT_FROM_WIN32(1801));
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ok);
    // The refusing printer's row ran earlier with the same variable, so the 2 must come from the
    // row for "Slow".
    EXPECT_EQ(answer, 2);  // the last capability call: Slow's papers
    EXPECT_GT(needed, sizeof small);
    EXPECT_EQ(s.ClosePrinter(slow, &ok), S_OK);
}

TEST_F(SpoolerObjectTest, FailedDeviceCallsNeverAnswerSuccess) {
    IPrintSpooler& s = spooler();
    HDC dc = nullptr;
    ASSERT_EQ(s.CreateDC("Test Raster", "Slow", nullptr, nullptr, &dc), S_OK);
    ASSERT_NE(dc, nullptr);
    // result starts at 1 so that the 0 expected after the refused StartPage must have been written
    // by the call.
    int job = 0, result = 1;
    DOCINFOA info{sizeof(DOCINFOA), "errors", nullptr, nullptr, 0};

    // A driver that fails StartPage without giving a reason: a failure all the same.
    platform::gdi::setDocumentSink(dc, std::make_shared<PageSink>(PageSink::Page::Refuse));
    ASSERT_EQ(s.StartDoc(dc, &info, &job), S_OK);
    EXPECT_EQ(job, 5);
    // The refusal leaves no error code to map, so the general E_FAIL has to stand in for it.
    EXPECT_EQ(s.StartPage(dc, &result), E_FAIL);
    EXPECT_EQ(result, 0);

    // A driver that throws: E_UNEXPECTED, and the locks are free again for another thread.
    platform::gdi::setDocumentSink(dc, std::make_shared<PageSink>(PageSink::Page::Throw));
    // The new sink takes over in the document already started, so no second StartDoc is needed
    // before this page.
    EXPECT_EQ(s.StartPage(dc, &result), E_UNEXPECTED);
    // The starting value is a failure, so S_OK can only come from the call in the thread.
    HRESULT other = E_FAIL;
    // This must be another thread, because the locks let their holder in again and a lock left
    // over from the exception would go unnoticed here. If one were left, the join would not
    // return.
    std::thread([&] {
        int value = 0;
        other = s.GetDeviceCaps(dc, LOGPIXELSX, &value);
    }).join();
    EXPECT_EQ(other, S_OK);
    EXPECT_EQ(s.AbortDoc(dc, &result), S_OK);

    // DeleteDC needs no out pointer.
    EXPECT_EQ(s.DeleteDC(dc, nullptr), S_OK);

    // Not an NT-family system: every failed device call is E_FAIL.
    HDC none = reinterpret_cast<HDC>(handleValue(1));
    EXPECT_EQ(s.CreateDC("Test Raster", "Nobody", nullptr, nullptr, &none),
              HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME));
    EXPECT_EQ(none, nullptr);
    // The platform kind is changed and the same failing call repeated: the invalid printer name
    // error from before now becomes E_FAIL.
    platform::setPlatformVersion({VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222});
    EXPECT_EQ(s.CreateDC("Test Raster", "Nobody", nullptr, nullptr, &none), E_FAIL);
    // ... while the spooler-handle calls keep the spooler's error.
    HANDLE h = nullptr;
    BOOL ok = TRUE;
    EXPECT_EQ(s.OpenPrinter("Nobody", &h, nullptr, &ok),
              HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(SpoolerObjectTest, MissingOutPointersAreRefusedBeforeAnyCall) {
    IPrintSpooler& s = spooler();
    BYTE buffer[16];
    DWORD needed = 0, count = 0;
    HDC dc = nullptr;
    // The result pointer is null in every row. Many rows also pass null printer handles or a null
    // dc, so E_INVALIDARG has to come from the pointer check, before the handle is used.
    const std::vector<std::function<HRESULT()>> calls = {
        [&] { return s.GetOSVersion(nullptr); },
        [&] { return s.EnumPrinters(2, nullptr, 1, buffer, 16, &needed, &count, nullptr); },
        [&] { return s.EnumForms(nullptr, 1, buffer, 16, &needed, &count, nullptr); },
        [&] { return s.DeviceCapabilities("Slow", "", DC_PAPERS, nullptr, nullptr, nullptr); },
        [&] {
            return s.DocumentProperties(nullptr, nullptr, "Slow", nullptr, nullptr, 0, nullptr);
        },
        [&] { return s.ClosePrinter(nullptr, nullptr); },
        [&] { return s.GetPrinter(nullptr, 2, buffer, 16, &needed, nullptr); },
        [&] { return s.CreateDC("Test Raster", "Slow", nullptr, nullptr, nullptr); },
        [&] { return s.CreateIC("Test Raster", "Slow", nullptr, nullptr, nullptr); },
        [&] { return s.ResetDC(dc, nullptr, nullptr); },
        [&] { return s.GetDeviceCaps(dc, 8, nullptr); },
        [&] { return s.GetPrinterDriver(nullptr, nullptr, 1, buffer, 16, &needed, nullptr); },
        [&] { return s.GetGraphicsMode(dc, nullptr); },
        [&] { return s.StartDoc(dc, nullptr, nullptr); },
        [&] { return s.EndDoc(dc, nullptr); },
        [&] { return s.AbortDoc(dc, nullptr); },
        [&] { return s.StartPage(dc, nullptr); },
        [&] { return s.EndPage(dc, nullptr); },
        [&] { return s.SetJob(nullptr, 1, 0, nullptr, 1, nullptr); },
        [&] { return s.EnumJobs(nullptr, 0, 1, 1, buffer, 16, &needed, &count, nullptr); },
    };
    // The lambdas carry no names, so a failure prints the row's index, counted from 0.
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](), E_INVALIDARG) << i;

    // OpenPrinter writes nothing through a missing handle pointer, and marks the handle -1
    // before it finds the missing result pointer.
    BOOL ok = FALSE;
    EXPECT_EQ(s.OpenPrinter("Slow", nullptr, nullptr, &ok), E_INVALIDARG);
    HANDLE h = nullptr;
    // Here the handle pointer is good and only the result pointer is missing, so the handle has
    // already been written when the call is refused.
    EXPECT_EQ(s.OpenPrinter("Slow", &h, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
}

TEST_F(SpoolerObjectTest, AnswersItsSystemKindAndInvalidHandles) {
    IPrintSpooler& s = spooler();
    struct Row {
        platform::PlatformVersion version;
        INT kind;
    };
    // On NT the major versions 3, 4 and 5 answer with their own number and 10 answers 6. On the
    // other platform kind the minor version decides: 4.0 gives 7 and 4.90 gives 8.
    const Row rows[] = {
        {{VER_PLATFORM_WIN32_NT, 3, 51, 1057}, 3},
        {{VER_PLATFORM_WIN32_NT, 4, 0, 1381}, 4},
        {{VER_PLATFORM_WIN32_NT, 5, 1, 2600}, 5},
        {{VER_PLATFORM_WIN32_NT, 10, 0, 19045}, 6},
        {{VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950}, 7},
        {{VER_PLATFORM_WIN32_WINDOWS, 4, 90, 3000}, 8},
    };
    for (const Row& row : rows) {
        // One object serves all rows, so GetOSVersion must follow the version in force at the time
        // of the call and not one remembered from an earlier row.
        platform::setPlatformVersion(row.version);
        INT kind = 0;
        EXPECT_EQ(s.GetOSVersion(&kind), S_OK);
        EXPECT_EQ(kind, row.kind) << row.version.major << "." << row.version.minor;
    }

    EXPECT_EQ(s.IsInvalidHandle(nullptr), 1);
    EXPECT_EQ(s.IsInvalidHandle(INVALID_HANDLE_VALUE), 1);
    EXPECT_EQ(s.IsInvalidHandle(handleValue(0xFFFFFFFFu)), 1);
    // Only the value is judged: 0x10 passes although this test opened no such handle.
    EXPECT_EQ(s.IsInvalidHandle(handleValue(0x10)), 0);
    EXPECT_EQ(s.Initialize(), S_OK);
}

TEST_F(SpoolerObjectTest, AHoldKeepsOtherThreadsOut) {
    IPrintSpooler& s = spooler();
    // S_FALSE is a success code too, so callers have to compare with S_OK to learn that the lock
    // is held.
    EXPECT_EQ(s.IsLocked(), S_FALSE);
    EXPECT_EQ(s.Lock(), S_OK);
    EXPECT_EQ(s.IsLocked(), S_OK);
    // The flag is atomic because it is written in one thread while the other reads it.
    std::atomic<bool> done{false};
    std::thread other([&] {
        INT kind = 0;
        BYTE buffer[4];
        DWORD needed = 0, count = 0;
        BOOL ok = FALSE;
        // The results do not matter here; the thread only has to be unable to reach the end while
        // the lock is held.
        s.EnumPrinters(2, nullptr, 1, buffer, sizeof buffer, &needed, &count, &ok);
        s.GetOSVersion(&kind);
        done = true;
    });
    // The holder itself passes.
    int value = 0;
    HDC ic = nullptr;
    // The holder can make calls of its own inside the hold, so the lock has to admit the same
    // thread again.
    ASSERT_EQ(s.CreateIC("Test Raster", "Slow", nullptr, nullptr, &ic), S_OK);
    EXPECT_EQ(s.GetDeviceCaps(ic, LOGPIXELSX, &value), S_OK);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(s.DeleteDC(ic, nullptr), S_OK);
    // The pause gives the other thread time to run into the lock. A slow machine cannot make a
    // working lock fail here, because done then merely stays false for longer.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done);
    // Unlock has to come before the join, or both threads would wait for each other.
    EXPECT_EQ(s.Unlock(), S_OK);
    other.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(s.IsLocked(), S_FALSE);
}

// Calls into the spooler are serialised by a session-wide mutex; where it cannot be made (no
// usable runtime folder), a call fails with the reason instead of running unserialised.
TEST_F(SpoolerObjectTest, CallsFailWhenTheSessionMutexCannotBeMade) {
    const std::filesystem::path blocked = folder() / "not-a-folder";
    // An ordinary file stands where the runtime folder's parent should be. Unlike missing
    // permissions, that stops a privileged user from creating the folder too.
    std::ofstream(blocked) << "x";
    {
        // The variable is changed only inside this block; the call after it needs the usable
        // folder back.
        testing_support::ScopedEnv runtime("FLARION_RUNTIME_DIR", (blocked / "run").string());
        IPrintSpooler& s = spooler();
        std::vector<BYTE> buffer(8192);
        DWORD needed = 0, count = 0;
        BOOL ok = TRUE;
        const HRESULT hr = s.EnumPrinters(2, nullptr, 1, buffer.data(),
                                          static_cast<DWORD>(buffer.size()), &needed, &count, &ok);
        // Only failure is required, not a particular code, which is why the value is printed.
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    }
    // Once the folder can be used, the next call makes the mutex and runs.
    std::vector<BYTE> buffer(8192);
    DWORD needed = 0, count = 0;
    BOOL ok = TRUE;
    // The earlier failure must not be remembered: this call has to try making the mutex again.
    const HRESULT hr = spooler().EnumPrinters(
        2, nullptr, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count, &ok);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(ok, TRUE);
}

TEST_F(SpoolerObjectTest, KeepsTheCallersFloatingPointEnvironment) {
    IPrintSpooler& s = spooler();
    const int before = std::fegetround();
    // Upward rounding differs from the driver's rounding toward zero, so a mode that leaks out of
    // the call can be recognised.
    std::fesetround(FE_UPWARD);
    HDC dc = nullptr;
    ASSERT_EQ(s.CreateDC("Flarion Raster", "Drifting", nullptr, nullptr, &dc), S_OK);
    DOCINFOA info{sizeof(DOCINFOA), "rounding", nullptr, nullptr, 0};
    int job = 0, result = 0;
    EXPECT_EQ(s.StartDoc(dc, &info, &job), S_OK);
    // The mode is read straight after StartDoc, before another call could change it.
    const int after = std::fegetround();
    EXPECT_EQ(s.AbortDoc(dc, &result), S_OK);

    // The same driver called directly changes it: the fixture does what it should.
    const int job2 = StartDocA(dc, &info);
    const int direct = std::fegetround();
    AbortDoc(dc);
    // The original mode is restored before the values are checked, so the checks themselves run
    // under normal rounding.
    std::fesetround(before);
    EXPECT_EQ(after, FE_UPWARD);
    EXPECT_GT(job2, 0);
    EXPECT_EQ(direct, FE_TOWARDZERO);
    EXPECT_EQ(s.DeleteDC(dc, nullptr), S_OK);
}

TEST(SpoolerClassObject, CreatesOnlyWhatItCanAnswer) {
    // The counts below are relative to this one, because other objects may already be alive in the
    // module.
    const LONG objects = pressroom::GetModuleObjectCount();
    auto* factory = new pressroom::CPrintSpoolerFactory;
    // out starts as a non-null value in both refused calls, so the null afterwards must have been
    // written by CreateInstance.
    void* out = handleValue(1);
    // The factory merely serves as some non-null outer object; passing one asks for aggregation.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IUnknown, &out),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    out = handleValue(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // The factory is alive at this point and the count is back at the start, so the factory itself
    // is not counted.
    EXPECT_EQ(pressroom::GetModuleObjectCount(), objects);  // the refused object is gone

    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &out), S_OK);
    auto* object = static_cast<IUnknown*>(out);
    EXPECT_EQ(pressroom::GetModuleObjectCount(), objects + 1);
    EXPECT_EQ(pressroom::DllCanUnloadNow(), S_FALSE);
    void* again = nullptr;
    EXPECT_EQ(object->QueryInterface(pressroom::IID_IPrintSpooler, &again), S_OK);
    EXPECT_EQ(again, out);
    // A refused query adds no reference, so the object still has two: one from CreateInstance and
    // one from the successful query. That gives the 1 and the 0 below.
    EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &again), E_NOINTERFACE);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(pressroom::GetModuleObjectCount(), objects);

    EXPECT_EQ(factory->QueryInterface(IID_IClassFactory, &again), S_OK);
    EXPECT_EQ(factory->QueryInterface(pressroom::IID_IPrintSpooler, &again), E_NOINTERFACE);
    // A server lock keeps the module loaded even with no object alive.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(pressroom::DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    // With the lock gone the answer depends on the objects that existed before this test: S_OK
    // only if there were none.
    EXPECT_EQ(pressroom::DllCanUnloadNow(), objects == 0 ? S_OK : S_FALSE);
    // new gave the first reference and the successful query the second, so two releases are needed
    // to free the factory.
    EXPECT_EQ(factory->Release(), 1u);
    EXPECT_EQ(factory->Release(), 0u);
}
