#pragma once
// A private printer file, runtime folder and spooler object for code that prints through the
// spooler stand-in (tests, benchmarks): the printers are described as JSON, their output goes
// where the JSON says (a relative folder is below folder()).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/print_spooler_object.h"
#include "platform/gdi/device.h"
#include "testing/temp_dir.h"

namespace spoolhost_test {

class PrinterFile {
public:
    // Throws std::runtime_error when the spooler object cannot be made.
    explicit PrinterFile(const std::string& printers)
        : m_printers("FLARION_PRINTERS", (m_dir.path() / "printers.json").string()),
          m_spooler_choice("FLARION_SPOOLER", "file"),
          m_runtime("FLARION_RUNTIME_DIR", (m_dir.path() / "run").string()) {
        std::filesystem::create_directories(m_dir.path() / "run");
        std::filesystem::permissions(m_dir.path() / "run", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        std::ofstream(m_dir.path() / "printers.json", std::ios::binary) << printers;
        auto* factory = new pressroom::CPrintSpoolerFactory;
        void* out = nullptr;
        const HRESULT made = factory->CreateInstance(nullptr, pressroom::IID_IPrintSpooler, &out);
        factory->Release();
        if (made != S_OK || out == nullptr)
            throw std::runtime_error("the spooler object could not be made");
        m_spooler = static_cast<pressroom::IPrintSpooler*>(out);
    }
    ~PrinterFile() {
        m_spooler->Release();
        platform::gdi::resetSystem();
    }
    PrinterFile(const PrinterFile&) = delete;
    PrinterFile& operator=(const PrinterFile&) = delete;

    pressroom::IPrintSpooler& spooler() { return *m_spooler; }
    const std::filesystem::path& folder() const { return m_dir.path(); }

    // The printer's own DEVMODE, as an application sends it with a job. Throws
    // std::runtime_error when the printer does not open.
    std::vector<BYTE> devmodeOf(const char* printer) {
        HANDLE handle = nullptr;
        BOOL opened = FALSE;
        m_spooler->OpenPrinter(printer, &handle, nullptr, &opened);
        if (!opened) throw std::runtime_error(std::string("no printer ") + printer);
        LONG size = 0;
        m_spooler->DocumentProperties(nullptr, handle, printer, nullptr, nullptr, 0, &size);
        std::vector<DEVMODEA> buffer(static_cast<std::size_t>(size) / sizeof(DEVMODEA) + 1);
        LONG answer = 0;
        m_spooler->DocumentProperties(nullptr, handle, printer, buffer.data(), nullptr,
                                      DM_OUT_BUFFER, &answer);
        m_spooler->ClosePrinter(handle, nullptr);
        const auto* bytes = reinterpret_cast<const BYTE*>(buffer.data());
        return std::vector<BYTE>(bytes, bytes + size);
    }

    // The PNG pages written to `folder`, in name order.
    static std::vector<std::filesystem::path> pngPages(const std::filesystem::path& folder) {
        std::vector<std::filesystem::path> found;
        if (!std::filesystem::exists(folder)) return found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".png") found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    testing_support::TempDir m_dir;
    testing_support::ScopedEnv m_printers;
    testing_support::ScopedEnv m_spooler_choice;
    testing_support::ScopedEnv m_runtime;
    pressroom::IPrintSpooler* m_spooler = nullptr;
};

}  // namespace spoolhost_test
