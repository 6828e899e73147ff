/*
 * The fixture's constructor writes the JSON printer description into a temporary directory and
 * sets the environment variables that lead to it before SetUp creates the spooler object. SetUp
 * also resets the clock and installs it as the platform's tick source, and TearDown takes the two
 * away in reverse order. The counting spooler passes calls on to a real pressroom::CPrintSpooler,
 * and keeps a record of OpenPrinter, CreateIC and EnumJobs on the way. Tests read those records
 * through spooler() and can change the printers midway with writePrinters(). The clock's state is
 * static and so shared by the tests of one process, which is why SetUp sets it again.
 */
#pragma once
// Printers for the printer model's tests: a private printer file served by the spooler stand-in,
// the engine's spooler object over it with a count of the calls that tests ask about, and a
// clock that tests move by hand.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "engine/print_spooler_object.h"
#include "platform/base/tick.h"
#include "pressroom_test_support.h"
#include "testing/temp_dir.h"

namespace printer_test {

// "Laser": colour, duplex, two bins, A4 (the standard size under another name), A5, a Letter
// 3.2 mm narrower than the standard one under the driver's own name, and an envelope of the
// driver's own id. "Mono": monochrome, no bins, a network printer.
inline const char* kPrinters = R"({
  "default": "Laser",
  "printers": [
    {"name": "Laser", "driver": "Test Raster", "port": "spool:laser", "comment": "desk",
     "duplex": true, "max_copies": 50, "resolutions": [[100, 100], [200, 200]],
     "papers": [
       {"id": 9, "name": "A4 sheet", "keyword": "iso_a4_210x297mm", "size": [2100, 2970], "margins": [50, 60, 50, 60]},
       {"id": 11, "name": "A5", "keyword": "iso_a5_148x210mm", "size": [1480, 2100], "margins": [50, 50, 50, 50]},
       {"id": 1, "name": "Letter 8.5x11", "keyword": "na_letter_8.5x11in", "size": [2130, 2794]},
       {"id": 300, "name": "Japanese Env Chou 3", "keyword": "jpn_chou3_120x235mm", "size": [1200, 2350]}
     ],
     "bins": [{"id": 7, "name": "Automatic", "keyword": "auto"}, {"id": 1, "name": "Tray 1", "keyword": "tray-1"}],
     "output": {"folder": "out", "formats": ["pdf"]}},
    {"name": "Mono", "driver": "Test Mono", "port": "spool:mono", "colour": false, "network": true,
     "resolutions": [[72, 72]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794], "margins": [40, 40, 40, 40]}],
     "output": {"folder": "out"}}
  ]
})";

// A clock that moves only when told; each reading may also move it by a step.
struct FakeClock {
    // Both values are atomic, so a test can move the clock while another thread reads it.
    static inline std::atomic<DWORD> now{1000};
    static inline std::atomic<DWORD> step{0};
    // Returns the value from before the step: with now at 1000 and step at 5, the first reading
    // gives 1000 and the second 1005. The sum is unsigned and wraps to 0 past the largest DWORD.
    // It is a static function because the tick source is installed as a plain function pointer.
    static DWORD read() { return now.fetch_add(step.load()); }
};

// The spooler object with counts of the calls that show repeated work.
class CountingSpooler final : public pressroom::IPrintSpooler {
public:
    // The reference that comes with the new object is the one the destructor gives back; the
    // object is never deleted directly.
    CountingSpooler() : m_real(new pressroom::CPrintSpooler) {}
    ~CountingSpooler() { m_real->Release(); }

    // Counts information contexts only; CreateDC is passed on without being counted.
    std::atomic<int> create_ic{0};
    // Also counts the calls answered here while jobs_keep_arriving is set, so a test can see how
    // often a caller tried again.
    std::atomic<int> enum_jobs{0};
    // Jobs keep arriving: every job enumeration answers that the buffer is too small, as when
    // jobs are added between a caller's question for the size and its question for the jobs.
    std::atomic<bool> jobs_keep_arriving{false};
    // The printers opened, in order.
    std::vector<std::string> openedNames() {
        // Returns a copy made under the lock, so the caller can walk it while other threads go on
        // opening printers.
        std::lock_guard lock(m_mutex);
        return m_opened;
    }

    // The real object answers, so an interface obtained this way is its own, and calls made
    // through that interface do not reach the counters here.
    HRESULT QueryInterface(REFIID riid, void** out) override {
        return m_real->QueryInterface(riid, out);
    }
    // References do not control this object's life: the fixture's unique_ptr owns it, and no
    // number of Release calls deletes it. A holder must therefore be done with it before TearDown.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Initialize() override { return m_real->Initialize(); }
    HRESULT GetOSVersion(INT* kind) override { return m_real->GetOSVersion(kind); }
    HRESULT EnumPrinters(DWORD flags, const char* name, DWORD level, BYTE* buffer, DWORD size,
                         DWORD* needed, DWORD* returned, BOOL* result) override {
        return m_real->EnumPrinters(flags, name, level, buffer, size, needed, returned, result);
    }
    HRESULT EnumForms(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                      DWORD* returned, BOOL* result) override {
        return m_real->EnumForms(printer, level, buffer, size, needed, returned, result);
    }
    HRESULT DeviceCapabilities(const char* device, const char* port, WORD capability, char* output,
                               const DEVMODEA* devmode, int* result) override {
        return m_real->DeviceCapabilities(device, port, capability, output, devmode, result);
    }
    HRESULT DocumentProperties(HWND window, HANDLE printer, const char* device, DEVMODEA* out,
                               const DEVMODEA* in, DWORD mode, LONG* result) override {
        return m_real->DocumentProperties(window, printer, device, out, in, mode, result);
    }
    HRESULT OpenPrinter(const char* name, HANDLE* printer, const PRINTER_DEFAULTSA* defaults,
                        BOOL* result) override {
        {
            // The lock covers only the append; the real call below runs outside it, so a slow open
            // does not hold up other threads. The name is recorded before the outcome is known, so
            // failed opens are in the list too, and a null name is kept as an empty string.
            std::lock_guard lock(m_mutex);
            m_opened.push_back(name ? name : "");
        }
        return m_real->OpenPrinter(name, printer, defaults, result);
    }
    HRESULT ClosePrinter(HANDLE printer, BOOL* result) override {
        return m_real->ClosePrinter(printer, result);
    }
    HRESULT GetPrinter(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                       BOOL* result) override {
        return m_real->GetPrinter(printer, level, buffer, size, needed, result);
    }
    HRESULT CreateDC(const char* driver, const char* device, const char* output,
                     const DEVMODEA* devmode, HDC* dc) override {
        return m_real->CreateDC(driver, device, output, devmode, dc);
    }
    HRESULT CreateIC(const char* driver, const char* device, const char* output,
                     const DEVMODEA* devmode, HDC* dc) override {
        ++create_ic;
        return m_real->CreateIC(driver, device, output, devmode, dc);
    }
    HRESULT DeleteDC(HDC dc, BOOL* result) override { return m_real->DeleteDC(dc, result); }
    HRESULT ResetDC(HDC dc, const DEVMODEA* devmode, HDC* result) override {
        return m_real->ResetDC(dc, devmode, result);
    }
    HRESULT GetDeviceCaps(HDC dc, int index, int* value) override {
        return m_real->GetDeviceCaps(dc, index, value);
    }
    HRESULT GetPrinterDriver(HANDLE printer, const char* environment, DWORD level, BYTE* buffer,
                             DWORD size, DWORD* needed, BOOL* result) override {
        return m_real->GetPrinterDriver(printer, environment, level, buffer, size, needed, result);
    }
    HRESULT GetGraphicsMode(HDC dc, int* mode) override {
        return m_real->GetGraphicsMode(dc, mode);
    }
    HRESULT StartDoc(HDC dc, const DOCINFOA* info, int* job) override {
        return m_real->StartDoc(dc, info, job);
    }
    HRESULT EndDoc(HDC dc, int* result) override { return m_real->EndDoc(dc, result); }
    HRESULT AbortDoc(HDC dc, int* result) override { return m_real->AbortDoc(dc, result); }
    HRESULT StartPage(HDC dc, int* result) override { return m_real->StartPage(dc, result); }
    HRESULT EndPage(HDC dc, int* result) override { return m_real->EndPage(dc, result); }
    HRESULT SetJob(HANDLE printer, DWORD job, DWORD level, BYTE* info, DWORD command,
                   BOOL* result) override {
        return m_real->SetJob(printer, job, level, info, command, result);
    }
    HRESULT EnumJobs(HANDLE printer, DWORD first, DWORD count, DWORD level, BYTE* buffer,
                     DWORD size, DWORD* needed, DWORD* returned, BOOL* result) override {
        ++enum_jobs;
        // Asks for 64 bytes more than the caller brought: a size of 0 is told 64, and a second
        // call with 64 is told 128, so a caller that grows its buffer as told never catches up. A
        // call without needed or returned goes to the real object even while the flag is set.
        if (jobs_keep_arriving && needed && returned) {
            *needed = size + 64;
            *returned = 0;
            // Unlike the other two, result may be null here, and the made-up answer is still
            // given.
            if (result) *result = FALSE;
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        }
        return m_real->EnumJobs(printer, first, count, level, buffer, size, needed, returned,
                                result);
    }
    HRESULT Lock() override { return m_real->Lock(); }
    HRESULT Unlock() override { return m_real->Unlock(); }
    HRESULT IsLocked() override { return m_real->IsLocked(); }
    BOOL IsInvalidHandle(HANDLE handle) override { return m_real->IsInvalidHandle(handle); }

private:
    pressroom::CPrintSpooler* m_real;
    // Guards m_opened alone; the counters and the flag are atomic and are used without it.
    std::mutex m_mutex;
    std::vector<std::string> m_opened;
};

class PrinterTest : public PressroomTest {
protected:
    // The initializer list sets the environment before the body runs, and the body then creates
    // what those variables name. All of this is done before SetUp, so the spooler object made
    // there finds the file and the directory in place.
    PrinterTest()
        : m_file(m_dir.path() / "printers.json"),
          m_printers("FLARION_PRINTERS", m_file.string()),
          m_choice("FLARION_SPOOLER", "file"),
          m_runtime("FLARION_RUNTIME_DIR", (m_dir.path() / "run").string()) {
        std::filesystem::create_directories(m_dir.path() / "run");
        // The replace option sets the mode to exactly owner read, write and search, whatever the
        // process's umask left on the new directory.
        std::filesystem::permissions(m_dir.path() / "run", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        writePrinters(kPrinters);
    }
    void SetUp() override {
        PressroomTest::SetUp();
        FakeClock::now = 1000;
        FakeClock::step = 0;
        // Installed before the spooler object is made, so ticks read during its construction
        // already come from the fake clock.
        platform::setTickSource(&FakeClock::read);
        m_spooler = std::make_unique<CountingSpooler>();
    }
    void TearDown() override {
        // The spooler goes while the fake clock is still installed, and the base class is torn
        // down last, the reverse of SetUp.
        m_spooler.reset();
        platform::setTickSource(nullptr);
        PressroomTest::TearDown();
    }

    // Replaces the printer file through a new file, so that the change is seen at once.
    void writePrinters(const std::string& text) {
        // The new file lies in the same directory as the old one, so the rename stays within one
        // file system and replaces the old file in a single step.
        const auto next = m_dir.path() / "printers.json.new";
        // The stream is a temporary that is destroyed at the end of this statement, so the text is
        // flushed and the file closed before the rename. A named stream still open at that point
        // could expose a partly written file.
        std::ofstream(next, std::ios::binary) << text;
        std::filesystem::rename(next, m_file);
    }

    // Valid only between SetUp and TearDown; outside them the pointer is null.
    CountingSpooler& spooler() { return *m_spooler; }

private:
    // Must stay the first member: the initializers below call m_dir.path(), and members are
    // destroyed in reverse order, so the directory outlives the variables that name it.
    testing_support::TempDir m_dir;
    std::filesystem::path m_file;
    testing_support::ScopedEnv m_printers;
    testing_support::ScopedEnv m_choice;
    testing_support::ScopedEnv m_runtime;
    std::unique_ptr<CountingSpooler> m_spooler;
};

}  // namespace printer_test
