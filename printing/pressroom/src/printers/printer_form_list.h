#pragma once
// CPrinterFormList: the paper forms that one printer offers, its driver's papers named with the
// standard paper names where a paper matches a standard size. Kept under the printer's registry
// key with the driver version they were read for, so a later process need not ask the driver
// again until the driver changes. The version is written only after the forms: a save that
// fails part way leaves no version, and the next load asks the driver again.
#include <string>

#include "printers/form_list.h"
#include "printing/print_spooler.h"

namespace pressroom {

class CPrinter;

// A driver paper whose size reads as nothing gets this one (1/1200 inch).
inline constexpr INT kFallbackPaperWidth = 9448;
inline constexpr INT kFallbackPaperHeight = 12283;

class CPrinterFormList : public CFormList {
public:
    explicit CPrinterFormList(IPrintSpooler* spooler) : m_spooler(spooler) {}

    // The stored forms when they are for the printer's driver version; else the driver's papers,
    // then stored. 0 when the forms could not be had or stored (they stay in the list).
    BOOL Load(CPrinter* printer);
    BOOL LoadFromRegistry();
    BOOL SaveToRegistry();
    // The printer's papers as forms; 0 without a printer.
    BOOL FillSourceList(FormPtrList& list) override;
    std::string GetRegistryPath() const override;

private:
    CPrinter* m_printer = nullptr;
    IPrintSpooler* m_spooler;
};

}  // namespace pressroom
