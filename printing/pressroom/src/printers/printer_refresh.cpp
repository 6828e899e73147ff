// The staged load of a printer: each pass loads what is missing, step by step, and stops when a
// step ran over the budget so that the manager's worker can serve the next printer.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/engine_errors.h"
#include "engine/texts.h"
#include "locked.h"
#include "platform/base/tick.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/handles.h"
#include "printers/printer.h"
#include "printers/printer_form_list.h"

namespace pressroom {

namespace {

constexpr INT kMaxCopies = 9999;
// Paper and bin names come from the driver as arrays of fixed fields, 64 and 24 bytes each. A name
// that fills its field has no terminating zero, so the fields must be read through fixedText.
constexpr std::size_t kPaperNameSize = 64;
constexpr std::size_t kBinNameSize = 24;

// Milliseconds since `tick`, one less when the counter has wrapped meanwhile.
DWORD elapsedSince(DWORD tick) {
    // With tick 0xFFFFFFF0 and now 0x10, the unsigned difference is 32 and the answer 31.
    const DWORD now = GetTickCount();
    return now >= tick ? now - tick : now - tick - 1;
}

// A packed extent (x low, y high, tenths of a millimetre) in 1/1200 inch; -1 gives 0, 0.
void extentOf(int packed, INT& x, INT& y) {
    if (packed == -1) {
        x = y = 0;
        return;
    }
    // Unsigned, so that the shift brings no sign bits into the height. A width of 2100 gives 2100
    // * 1200 / 254 = 9921 and a height of 2970 gives 14031, fractions dropped.
    const auto bits = static_cast<DWORD>(packed);
    x = static_cast<INT>(static_cast<double>(bits & 0xFFFF) * 1200 / 254);
    y = static_cast<INT>(static_cast<double>(bits >> 16) * 1200 / 254);
}

std::string fixedText(const char* text, std::size_t size) {
    return std::string(text, strnlen(text, size));
}

// Just `text` is lowered, so `part` must already be in lower case.
bool containsNoCase(std::string text, const char* part) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.find(part) != std::string::npos;
}

// Closes a handle still open when the pass ends, however it ends.
class PassHandle {
public:
    explicit PassHandle(CPrinter& printer) : m_printer(printer) {}
    ~PassHandle() { close(); }
    PassHandle(const PassHandle&) = delete;
    PassHandle& operator=(const PassHandle&) = delete;
    HANDLE& get() { return m_handle; }
    // Runs twice in a pass that gets past the driver step: once from Refresh and once from the
    // destructor. The test makes the call harmless for a handle that was never opened or is
    // already reset.
    void close() {
        if (m_handle != INVALID_HANDLE_VALUE) m_printer.CloseHandle(&m_handle);
    }

private:
    CPrinter& m_printer;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

}  // namespace

// Each step records its success as a bit in m_load_flags, so a later pass skips what is loaded and
// resumes at the first gap. S_OK means that the pass reached its end, not that the printer is
// complete: a step that could not load leaves its bit unset without stopping the pass. E_ABORT
// means a step overran the budget. The lock is taken for short copies and stores, not across the
// driver calls made here.
HRESULT CPrinter::Refresh() {
    {
        Locked lock(*this);
        if (m_status_text.empty()) m_status_text = loadText(kTextAsking);
    }
    const DWORD start = GetTickCount();
    bool enumerate_jobs = false;
    DWORD budget = 0;
    {
        Locked lock(*this);
        // Stays FALSE on each early return below; it becomes TRUE again only at the end, with the
        // whole mask loaded.
        m_complete.store(FALSE);
        budget = m_step_budget;
        // A tick of 0 means the jobs were not asked for yet. The new tick is stored before the
        // call, so a failing enumeration also waits out the interval.
        if (m_last_jobs_tick == 0 || elapsedSince(m_last_jobs_tick) > m_jobs_interval) {
            enumerate_jobs = true;
            m_last_jobs_tick = GetTickCount();
        }
    }
    PassHandle handle(*this);
    try {
        const HRESULT opened = OpenHandle(&handle.get());
        if (FAILED(opened)) {
            m_access_status.store(opened);
            setStatusText(GetStatusText(opened, kStatusAsking));
            return opened;
        }
        if (enumerate_jobs) {
            EnumJobs(nullptr, nullptr, handle.get());
            setStatusText(GetStatusText(m_access_status.load(), kStatusAsking));
            // Slowness alone does not end the pass here: the access status must be non-zero too.
            if (elapsedSince(start) > budget && m_access_status.load() != 0)
                return m_access_status.load();
        }

        // Tests that all the given bits are set, which matters for the bins, where two bits are
        // asked for together.
        const auto loaded = [this](DWORD flags) { return (GetLoadFlags() & flags) == flags; };
        // Runs a step unless loaded; E_ABORT when it took longer than the budget.
        const auto timed = [&](DWORD flags, auto step) -> bool {
            if (loaded(flags)) return true;
            const DWORD tick = GetTickCount();
            step();
            // An overrun loses nothing: the step has stored its data by now, and the next pass
            // goes on behind it. Taking exactly the budget still counts as in time.
            return elapsedSince(tick) <= budget;
        };

        std::vector<BYTE> record;
        if (!timed(kLoadedLocation, [&] {
                const HRESULT hr = GetPrinterInfo(2, record, handle.get());
                // The throw leaves both the step and `timed`, and the handler below returns the
                // value as the pass's result; PassHandle then closes the handle.
                if (FAILED(hr)) throw hr;
                ApplyPrinterInfo(2, record.data());
            }))
            return E_ABORT;
        if (!timed(kLoadedDriverFiles, [&] {
                const HRESULT hr = GetDriverInfo(2, record, handle.get());
                if (FAILED(hr)) throw hr;
                ApplyDriverInfo(2, record.data());
            }))
            return E_ABORT;
        // No later step is given the handle, so it is not kept open during the slower driver
        // questions.
        handle.close();

        if (!loaded(kLoadedDriverFlags)) {
            std::string driver_file;
            std::string data_file;
            {
                Locked lock(*this);
                driver_file = m_driver_file;
                data_file = m_data_file;
            }
            // Loaded outside the lock from copied file names. The bit is set without looking at a
            // result, so the files are not read again at each pass. It must come before readBins,
            // which takes its fax flag from m_driver_data.
            CPrinterDriverData data;
            data.Load(driver_file.c_str(), data_file.c_str());
            Locked lock(*this);
            m_driver_data = data;
            m_load_flags |= kLoadedDriverFlags;
        }
        // Goes before the capabilities and the bins, since both read m_working, which this step
        // fills.
        if (!timed(kLoadedDefaultDevMode, [&] { readDefaultDevMode(); })) return E_ABORT;
        if (!timed(kLoadedCapabilities, [&] { readCapabilities(); })) return E_ABORT;
        if (!timed(kLoadedBinIds | kLoadedBinNames, [&] { readBins(); })) return E_ABORT;
        if (!timed(kLoadedResolutions, [&] { readResolutions(); })) return E_ABORT;
        // The papers count as loaded only when the form list has loaded too; otherwise the next
        // pass reads both again. This step is not held to the budget.
        if (!loaded(kLoadedPapers) && LoadPaperList() && m_printer_forms->Load(this)) {
            Locked lock(*this);
            m_load_flags |= kLoadedPapers;
        }
        if (loaded(kCompleteMask)) {
            Locked lock(*this);
            // Stored before the text is made: with an access status of 0, GetStatusText chooses
            // between its ready and asking texts by IsComplete().
            m_complete.store(TRUE);
            m_status_text = GetStatusText(m_access_status.load(), 0);
        }
        return S_OK;
    } catch (HRESULT hr) {
        return hr;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Publishes a separate CDevMode as m_default, while m_working stays in use by the later steps. If
// either the read or the copy fails, the bit stays unset and the previous m_default is kept. A
// driver version that is already known is not replaced.
void CPrinter::readDefaultDevMode() {
    if (!m_working->InitFromPrinter(this)) return;
    auto copy = std::make_unique<CDevMode>();
    if (!copy->CopyFrom(*m_working)) return;
    copy->Bind(this);
    const WORD version = copy->GetDriverVersion();
    Locked lock(*this);
    m_default = std::move(copy);
    m_last_devmode_tick = GetTickCount();
    m_load_flags |= kLoadedDefaultDevMode;
    if (!(m_load_flags & kLoadedDriverVersion)) {
        m_driver_version = version;
        m_load_flags |= kLoadedDriverVersion;
    }
}

void CPrinter::readCapabilities() {
    std::string name;
    std::string port;
    {
        Locked lock(*this);
        name = m_name;
        port = m_port;
    }
    const auto ask = [&](WORD index) {
        // -1 stands for "no answer", both for a failed call and for one that leaves the value
        // alone; the code below handles it for each capability.
        int answer = -1;
        if (FAILED(m_spooler->DeviceCapabilities(name.c_str(), port.c_str(), index, nullptr,
                                                 nullptr, &answer)))
            return -1;
        return answer;
    };
    const int fields = ask(DC_FIELDS);
    const int copies = ask(DC_COPIES);
    const int duplex = ask(DC_DUPLEX);
    INT max_x = 0, max_y = 0, min_x = 0, min_y = 0;
    extentOf(ask(DC_MAXEXTENT), max_x, max_y);
    extentOf(ask(DC_MINEXTENT), min_x, min_y);
    const int angle = ask(DC_ORIENTATION);

    const DEVMODEA* devmode = m_working->GetBuffer();
    HDC ic = nullptr;
    m_spooler->CreateIC(GetDriverName().c_str(), name.c_str(), nullptr, devmode, &ic);
    m_working->FreeScratch();
    // Nothing has been stored yet, so the fields keep their earlier values.
    if (!ic) return;  // tried again in the next pass
    int colours = 0, mode = 0, dpi_x = 0, dpi_y = 0;
    m_spooler->GetDeviceCaps(ic, NUMCOLORS, &colours);
    m_spooler->GetGraphicsMode(ic, &mode);
    m_spooler->GetDeviceCaps(ic, LOGPIXELSX, &dpi_x);
    m_spooler->GetDeviceCaps(ic, LOGPIXELSY, &dpi_y);
    // The escape test is the one call made on the context itself.
    const int escape = EPSPRINTING;
    const bool eps = ExtEscape(ic, QUERYESCSUPPORT, sizeof escape,
                               reinterpret_cast<const char*>(&escape), 0, nullptr) > 0;
    m_spooler->DeleteDC(ic, nullptr);

    // -1 has all its bits set and would otherwise claim copies, collation and colour at once.
    const bool known_fields = fields != -1;
    Locked lock(*this);
    m_copies_field = known_fields && (fields & DM_COPIES) != 0;
    m_collate_field = known_fields && (fields & DM_COLLATE) != 0;
    // Clamped to 0..9999: no answer (-1) becomes 0, and 20000 becomes 9999.
    m_max_copies = std::min(std::max(copies, 0), kMaxCopies);
    m_duplex = duplex == 1;
    m_max_extent_x = max_x;
    m_max_extent_y = max_y;
    m_min_extent_x = min_x;
    m_min_extent_y = min_y;
    m_landscape_angle = angle < 0 ? 0 : angle;
    m_more_than_two_colours = colours > 2;
    m_color = (known_fields && (fields & DM_COLOR) != 0) || m_more_than_two_colours;
    m_graphics_mode_known = mode == 1 || mode == 2;
    m_pixels_x = dpi_x;
    m_pixels_y = dpi_y;
    // One unusable axis replaces both: 600 by 0 becomes 300 by 300, and the graphics mode counts
    // as unknown.
    if (dpi_x < 1 || dpi_y < 1) {
        m_pixels_x = m_pixels_y = 300;
        m_graphics_mode_known = FALSE;
    }
    m_eps_printing = eps;
    m_load_flags |= kLoadedCapabilities;
}

void CPrinter::readBins() {
    std::string name;
    std::string port;
    std::string driver;
    {
        Locked lock(*this);
        name = m_name;
        port = m_port;
        driver = m_driver_name;
    }
    const bool fax =
        (m_driver_data.GetFlags(2) & kDriverFlagFax) != 0 || containsNoCase(driver, "winfax");
    // Starts at -1 so that a failed question differs from a driver that reports 0 bins. The first
    // is asked again, the second is final.
    int count = -1;
    if (!fax)
        m_spooler->DeviceCapabilities(name.c_str(), port.c_str(), DC_BINS, nullptr, nullptr,
                                      &count);
    if (fax || count == 0) {
        Locked lock(*this);
        m_bins.clear();
        m_bin_names.clear();
        // Both bits are set with empty lists, so a fax or a printer without bins does not hold up
        // completion.
        m_load_flags |= kLoadedBinIds | kLoadedBinNames;
        return;
    }
    if (count < 0) return;  // tried again in the next pass

    std::vector<WORD> ids(static_cast<std::size_t>(count));
    int got_ids = -1;
    m_spooler->DeviceCapabilities(name.c_str(), port.c_str(), DC_BINS,
                                  reinterpret_cast<char*>(ids.data()), nullptr, &got_ids);
    int name_count = -1;
    m_spooler->DeviceCapabilities(name.c_str(), port.c_str(), DC_BINNAMES, nullptr, nullptr,
                                  &name_count);
    std::vector<std::string> names;
    if (name_count > 0) {
        std::vector<char> raw(static_cast<std::size_t>(name_count) * kBinNameSize, 0);
        int got_names = -1;
        m_spooler->DeviceCapabilities(name.c_str(), port.c_str(), DC_BINNAMES, raw.data(), nullptr,
                                      &got_names);
        // With got_names still at -1 the loop does not run. Name i starts at i * 24, so the third
        // one starts at byte 48.
        for (int i = 0; i < std::min(got_names, name_count); ++i)
            names.push_back(
                fixedText(raw.data() + static_cast<std::size_t>(i) * kBinNameSize, kBinNameSize));
    }
    const INT default_bin = m_working->GetDefaultSource();
    Locked lock(*this);
    // Numbers and names are stored and flagged apart, since a driver may give just one of them.
    // Refresh asks for both bits, so the whole step is repeated until both are there.
    if (got_ids > 0) {
        ids.resize(static_cast<std::size_t>(std::min(got_ids, count)));
        m_bins = ids;
        m_load_flags |= kLoadedBinIds;
    }
    if (!names.empty()) {
        m_bin_names = names;
        m_load_flags |= kLoadedBinNames;
    }
    m_default_bin = default_bin;
}

void CPrinter::readResolutions() {
    const std::string name = GetName();
    std::string port;
    (void)GetPort(port);
    int count = -1;
    m_spooler->DeviceCapabilities(name.c_str(), port.c_str(), DC_ENUMRESOLUTIONS, nullptr, nullptr,
                                  &count);
    // Leaves the bit unset, so the next pass asks again.
    if (count < 1) return;
    std::vector<LONG> pairs(static_cast<std::size_t>(count) * 2, 0);
    int got = -1;
    m_spooler->DeviceCapabilities(name.c_str(), port.c_str(), DC_ENUMRESOLUTIONS,
                                  reinterpret_cast<char*>(pairs.data()), nullptr, &got);
    if (got < 1) return;
    Locked lock(*this);
    // Each resolution is two LONGs, x then y: entry 1 is pairs[2] and pairs[3].
    for (int i = 0; i < std::min(got, count); ++i)
        m_resolutions.emplace_back(pairs[static_cast<std::size_t>(2 * i)],
                                   pairs[static_cast<std::size_t>(2 * i + 1)]);
    m_load_flags |= kLoadedResolutions;
}

BOOL CPrinter::LoadPaperList() {
    std::string name;
    std::string port;
    {
        Locked lock(*this);
        name = m_name;
        port = m_port;
        // Cleared first, so that a failed load leaves m_has_papers false instead of showing an old
        // list.
        m_papers.clear();
        m_has_papers = false;
    }
    const auto ask = [&](WORD index, char* out) {
        int answer = -1;
        m_spooler->DeviceCapabilities(name.c_str(), port.c_str(), index, out, nullptr, &answer);
        return answer;
    };
    const int count = ask(DC_PAPERS, nullptr);
    if (count < 1) {
        // A driver that tells no papers (none, or it cannot say) leaves an empty list: the load
        // goes on to completion instead of asking again at every pass.
        Locked lock(*this);
        m_has_papers = true;
        return TRUE;
    }
    const auto n = static_cast<std::size_t>(count);
    std::vector<WORD> ids(n);
    std::vector<POINT> sizes(n);
    std::vector<char> names(n * kPaperNameSize, 0);
    // The three arrays are matched by index, so each answer must equal the first count. If it
    // differs, ids could be paired with the wrong sizes or names, and the load is given up.
    if (ask(DC_PAPERS, reinterpret_cast<char*>(ids.data())) != count ||
        ask(DC_PAPERSIZE, reinterpret_cast<char*>(sizes.data())) != count ||
        ask(DC_PAPERNAMES, names.data()) != count)
        return FALSE;
    std::vector<PrinterPaper> papers(n);
    for (std::size_t i = 0; i < n; ++i) {
        papers[i].id = ids[i];
        papers[i].width = sizes[i].x;
        papers[i].height = sizes[i].y;
        papers[i].name = fixedText(names.data() + i * kPaperNameSize, kPaperNameSize);
    }
    Locked lock(*this);
    m_papers = std::move(papers);
    m_has_papers = true;
    return TRUE;
}

}  // namespace pressroom
