#pragma once
// CPrinter: the engine's model of one installed printer. The printer manager creates one per
// enumerated printer and fills its cache in stages on its worker (Refresh); readers on other
// threads see each item once its load flag is set. The printer's lock guards the fields and is
// never held across a spooler call, so a slow driver blocks no reader. Printers are shared by
// counted references (PrinterRef).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/devmode.h"
#include "engine/version.h"
#include "foundation/sync_access.h"
#include "platform/base/types.h"
#include "platform/classlib/collections.h"
#include "platform/com/com_ptr.h"
#include "platform/spooler/types.h"
#include "printers/form.h"
#include "printers/printer_driver_data.h"
#include "printing/print_spooler.h"

namespace pressroom {

class CFormList;
class CPrinterFormList;

// Load flags: a set bit means the item is loaded and is not asked for again.
enum PrinterLoadFlag : DWORD {
    kLoadedName = 0x1,
    kLoadedPort = 0x2,
    kLoadedDriverName = 0x4,
    kLoadedDriverFiles = 0x8,
    kLoadedLocation = 0x10,  // also: the level-2 information was read
    kLoadedServerName = 0x20,
    kLoadedComment = 0x40,
    kLoadedDriverVersion = 0x80,
    kLoadedNetwork = 0x100,
    kLoadedDefaultDevMode = 0x200,
    kLoadedCapabilities = 0x400,
    kLoadedPapers = 0x800,
    kLoadedBinIds = 0x2000,
    kLoadedBinNames = 0x4000,
    kLoadedResolutions = 0x8000,
    kLoadedDriverFlags = 0x10000,
};
// Every item but the resolutions.
inline constexpr DWORD kCompleteMask = 0x16FFF;
// The status bits' stand-in for "no answer yet" (the printer is being asked).
inline constexpr DWORD kStatusAsking = 0x8000;

// Text ids of the status texts.
inline constexpr std::uint32_t kTextReady = 30030;
inline constexpr std::uint32_t kTextServiceDown = 30402;
inline constexpr std::uint32_t kTextAccessDenied = 30403;
inline constexpr std::uint32_t kTextPrinterDeleted = 30404;
inline constexpr std::uint32_t kTextAsking = 30405;
inline constexpr std::uint32_t kTextPrinterError = 30407;

inline constexpr HRESULT kRpcServerUnavailable = static_cast<HRESULT>(0x800706BAu);
inline constexpr HRESULT kRpcCallFailed = static_cast<HRESULT>(0x800706BEu);
inline constexpr HRESULT kRpcCallFailedDne = static_cast<HRESULT>(0x800706BFu);
inline constexpr HRESULT kPrinterDeleted = static_cast<HRESULT>(0x80070771u);

// One paper of the driver: id, size in tenths of a millimetre, name (at most 64 bytes).
struct PrinterPaper {
    WORD id = 0;
    INT width = 0;
    INT height = 0;
    std::string name;
};

class CPrinter : public foundation::CSyncAccess, public IDevModePrinter {
public:
    explicit CPrinter(IPrintSpooler* spooler);
    CPrinter(const CPrinter&) = delete;
    CPrinter& operator=(const CPrinter&) = delete;
    ~CPrinter() override;

    void AddRef();
    // Destroys the printer at the last reference; a count already 0 is left alone.
    void Release();
    virtual std::string GetRegistryKey();

    // One pass of the staged load; S_OK when it ran to its end (complete or not).
    HRESULT Refresh();
    // Takes a PRINTER_INFO_1, 2, 4 or 5 record; 0 for a level refused on this system.
    BOOL ApplyPrinterInfo(DWORD level, const BYTE* info);
    // Level 1 gives the driver name, level 2 the driver and data files.
    BOOL ApplyDriverInfo(DWORD level, const BYTE* info);

    // The user's text for an access result and status bits.
    std::string GetStatusText(HRESULT hr, DWORD status);
    // Tests the printer and reads its status; the text is also kept as the status text.
    HRESULT QueryStatus(std::string& text);
    // E_FAIL unless complete; else the default DEVMODE (read again once older than its age).
    HRESULT GetDevMode(CDevMode& out);
    // Printable rectangle of a form on this printer, 1/1200 inch.
    void GetFormPrintableArea(FormRect& out, const CForm& form);

    BOOL GetInitialFont(BOOL native, DWORD size, BYTE* buffer);
    BOOL SetInitialFont(BOOL native, DWORD size, const BYTE* data);

    // Contexts made with the driver and printer name and the DEVMODE, or a copy of the working
    // DEVMODE when none is given; null when none can be made.
    HDC CreateDC(const DEVMODEA* devmode);
    HDC CreateIC(const DEVMODEA* devmode);

    // The handle is the invalid handle (-1) on failure.
    HRESULT OpenHandle(HANDLE* handle);
    // E_INVALIDARG for a handle the spooler calls invalid; the handle becomes -1.
    HRESULT CloseHandle(HANDLE* handle);
    // Reads a record (levels 1 to 5 and 7) into `buffer`, which it sizes; with the invalid
    // handle the printer is opened for the call.
    HRESULT GetPrinterInfo(DWORD level, std::vector<BYTE>& buffer, HANDLE handle);
    HRESULT GetDriverInfo(DWORD level, std::vector<BYTE>& buffer, HANDLE handle);
    // Tests whether the printer answers; the jobs are not kept. Sets the access status. Without
    // `count` and `buffer` one question to the spooler, for the first job, is the whole test.
    HRESULT EnumJobs(DWORD* count, std::vector<BYTE>* buffer, HANDLE handle);

    BOOL FindFormById(WORD paperId, CForm* out);
    BOOL FindFormByName(const char* name, CForm* out) override;

    // Papers of the driver.
    BOOL HasPaperList();
    INT GetPaperCount();
    INT IndexOfPaper(WORD id);
    BOOL GetPaperId(INT index, WORD* id);
    // The low 16 bits of each size value.
    BOOL GetPaperSize(INT index, SHORT* width, SHORT* height);
    BOOL GetPaperName(INT index, std::string& name);
    BOOL GetPaperSizeById(WORD id, SHORT* width, SHORT* height);
    BOOL GetPaperNameById(WORD id, std::string& name);
    // Reads the paper list first when there is none.
    BOOL HasPaper(WORD id) override;
    // Reads the driver's papers; 0 when the driver's counts disagree.
    BOOL LoadPaperList();

    HRESULT GetBinNames(CStringArray& out);
    HRESULT GetBins(std::vector<WORD>& out);
    // E_FAIL when the bins are not loaded, S_FALSE when absent, S_OK with the index.
    HRESULT FindBin(WORD id, INT* index) override;

    DWORD GetPaperFeed();
    void SetPaperFeed(DWORD code);
    DWORD GetDriverFlags(INT which);

    HRESULT GetName(std::string& out);
    HRESULT GetStatusMessage(std::string& out);
    HRESULT GetPort(std::string& out);
    HRESULT GetDriverName(std::string& out);
    HRESULT GetDriverFile(std::string& out);
    HRESULT GetComment(std::string& out);
    HRESULT GetDriverVersion(DWORD* out);
    std::string GetName() override;
    std::string GetDriverName() override;

    INT GetMaxCopies() override;
    INT GetLandscapeAngle();
    BOOL IsNetworkPrinter();
    BOOL IsColorCapable() override;
    BOOL HasMoreThanTwoColors();
    BOOL IsGraphicsModeKnown();
    BOOL IsDuplexCapable();
    BOOL HasCollateField() override;
    BOOL HasCopiesField();
    INT GetPixelsPerInchX();
    INT GetPixelsPerInchY();
    BOOL SupportsEpsPrinting();
    BOOL IsDefault();
    void SetDefault(BOOL value);
    BOOL IsComplete() const { return m_complete.load(); }
    BOOL IsReachable() const { return m_access_status.load() == 0; }
    // A copy of the (x, y) dots per inch that the driver offers.
    std::vector<std::pair<INT, INT>> GetResolutions() override;
    CDevMode& GetWorkingDevMode() { return *m_working; }
    DWORD GetLoadFlags();

    // The printer manager's time-outs for the next pass.
    void SetTimings(DWORD stepBudget, DWORD jobInterval, DWORD devModeAge);

    // The printer's forms (read and changed under the form list manager's lock), and the page
    // list that the form list manager handed over, shared so that it stays whole after the
    // printer lets it go.
    CPrinterFormList& GetPrinterFormList() { return *m_printer_forms; }
    std::shared_ptr<CFormList> SharePageList();
    void SetPageList(std::unique_ptr<CFormList> list);
    std::shared_ptr<CFormList> TakePageList();

    IPrintSpooler* GetSpooler() override { return m_spooler; }

private:
    void setStatusText(const std::string& text);
    // The load steps; a step that fails sets no flag and is tried again in the next pass.
    void readDefaultDevMode();
    void readCapabilities();
    void readBins();
    void readResolutions();
    HRESULT readRecord(bool driver, DWORD level, std::vector<BYTE>& buffer, HANDLE handle);

    IPrintSpooler* m_spooler;
    CPrinterDriverData m_driver_data;
    std::unique_ptr<CDevMode> m_working;
    std::unique_ptr<CDevMode> m_default;
    std::string m_name;
    std::string m_driver_name;
    std::string m_driver_file;
    std::string m_data_file;
    std::string m_port;
    std::string m_location;
    std::string m_server_name;
    std::string m_status_text;
    std::string m_comment;
    std::string m_registry_key;
    std::vector<std::string> m_bin_names;
    std::vector<WORD> m_bins;
    std::vector<std::pair<INT, INT>> m_resolutions;
    INT m_pixels_x = 0;
    INT m_pixels_y = 0;
    DWORD m_driver_version = 0;
    INT m_max_extent_x = 0;
    INT m_max_extent_y = 0;
    INT m_min_extent_x = 0;
    INT m_min_extent_y = 0;
    INT m_landscape_angle = 0;
    BOOL m_network = FALSE;
    BOOL m_color = FALSE;
    BOOL m_more_than_two_colours = FALSE;
    BOOL m_graphics_mode_known = FALSE;
    BOOL m_duplex = FALSE;
    BOOL m_collate_field = FALSE;
    BOOL m_copies_field = FALSE;
    INT m_max_copies = 0;
    INT m_default_bin = 0;
    BOOL m_is_default = FALSE;
    BOOL m_eps_printing = FALSE;
    DADVersion m_os_version;
    DWORD m_last_jobs_tick = 0;
    DWORD m_jobs_interval = 120000;
    DWORD m_step_budget = 1500;
    DWORD m_last_devmode_tick = 0;
    DWORD m_devmode_age = 2000;
    INT m_references = 0;
    std::atomic<BOOL> m_complete{FALSE};
    DWORD m_load_flags = 0;
    std::atomic<HRESULT> m_access_status{0};
    std::unique_ptr<CPrinterFormList> m_printer_forms;
    std::shared_ptr<CFormList> m_page_list;
    bool m_has_papers = false;
    std::vector<PrinterPaper> m_papers;
};

// A counted reference to a printer: AddRef on copy, Release when it goes.
using PrinterRef = platform::com::ComPtr<CPrinter>;

// Comment cleaning: every line feed becomes ". ", then every carriage return "..".
std::string cleanPrinterComment(std::string text);
// The key name made of the driver name, port and driver file (each its last 64 characters).
std::string printerKeyName(const std::string& driver, const std::string& port,
                           const std::string& driverFile);

}  // namespace pressroom
