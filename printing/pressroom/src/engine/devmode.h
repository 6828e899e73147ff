#pragma once
// CDevMode: one printer's DEVMODE buffer (the public record and the driver's private bytes) with
// a copy of the public fields that the engine edits. Setters check a value against the
// printer's capabilities and mark the field in dmFields; the buffer catches up when it is handed
// out or validated, and validation is the driver's (DocumentProperties). Paper length and width
// are 1/1200 inch here and 0.1 mm in the buffer.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/version.h"
#include "platform/base/geometry.h"
#include "platform/base/types.h"
#include "platform/spooler/types.h"

namespace pressroom {

class CForm;
class IPrintSpooler;

// What a DEVMODE wrapper asks of its printer; the printer model implements it.
class IDevModePrinter {
public:
    // The engine's spooler object (not reference-counted by the wrapper).
    virtual IPrintSpooler* GetSpooler() = 0;
    virtual std::string GetName() = 0;
    virtual std::string GetDriverName() = 0;
    // Loads the paper list when there is none.
    virtual BOOL HasPaper(WORD paperId) = 0;
    // S_OK with the index when found, S_FALSE when absent, E_FAIL when the bins are not loaded.
    virtual HRESULT FindBin(WORD binId, INT* index) = 0;
    virtual BOOL FindFormByName(const char* name, CForm* form) = 0;
    virtual BOOL IsColorCapable() = 0;
    virtual BOOL HasCollateField() = 0;
    virtual INT GetMaxCopies() = 0;
    // (x, y) dots per inch.
    virtual std::vector<std::pair<INT, INT>> GetResolutions() = 0;

protected:
    ~IDevModePrinter() = default;
};

class CDevMode {
public:
    CDevMode() = default;
    CDevMode(const CDevMode&) = delete;
    CDevMode& operator=(const CDevMode&) = delete;
    virtual ~CDevMode() = default;

    // 0 for null; else the printer and its spooler are kept.
    BOOL Bind(IDevModePrinter* printer);
    // Binds and reads the printer's default DEVMODE; then takes the snapshot. Throws
    // InvalidArgumentError without a printer.
    BOOL InitFromPrinter(IDevModePrinter* printer);
    // Only for an initialised wrapper and a non-null record: takes dmSize + dmDriverExtra bytes.
    void SetFromBuffer(const DEVMODEA* dm);
    // 0 unless `other` is initialised; the copy is not bound to a printer.
    BOOL CopyFrom(const CDevMode& other);

    WORD GetSize() const { return m_size; }
    // The buffer with the field copy written into it, as a scratch copy that stays until the
    // next call or FreeScratch; the current scratch copy (perhaps null) without a buffer.
    const DEVMODEA* GetBuffer();
    BOOL FreeScratch();
    BOOL TakeSnapshot();
    void RestoreSnapshot();
    // Has the driver check the fields; throws InvalidArgumentError without a printer and
    // DriverError when the driver fails.
    BOOL Validate();
    // The driver's properties dialog (the question policy when headless); 1 when confirmed.
    BOOL ShowProperties(HWND owner);
    BOOL IsInitialized() const { return m_initialized; }
    IDevModePrinter* GetPrinter() const { return m_printer; }

    BOOL SetOrientation(INT orientation);
    BOOL SetPaperSize(INT paperSize);
    BOOL SetPaperLength(INT length);  // 1/1200 inch
    BOOL SetPaperWidth(INT width);    // 1/1200 inch
    BOOL SetCopies(INT copies);
    BOOL SetDefaultSource(INT source);
    BOOL SetColor(INT colour);
    BOOL SetDuplex(INT duplex);
    BOOL SetCollate(INT collate);
    BOOL SetFormName(const char* name);
    BOOL SetPrintQualityX(INT dpi);
    BOOL SetResolutionY(INT dpi);
    BOOL SetPrintQuality(INT quality);

    DWORD GetFields() const { return m_fields.dmFields; }
    WORD GetDriverVersion() const { return m_fields.dmDriverVersion; }
    INT GetOrientation() const { return m_fields.dmOrientation; }
    INT GetPaperSize() const { return m_fields.dmPaperSize; }
    INT GetPaperLength() const;  // 1/1200 inch
    INT GetPaperWidth() const;   // 1/1200 inch
    INT GetCopies() const { return m_fields.dmCopies; }
    INT GetDefaultSource() const { return m_fields.dmDefaultSource; }
    INT GetPrintQuality() const { return m_fields.dmPrintQuality; }
    INT GetColor() const { return m_fields.dmColor; }
    INT GetDuplex() const { return m_fields.dmDuplex; }
    INT GetCollate() const { return m_fields.dmCollate; }
    INT GetResolutionY() const { return m_fields.dmYResolution; }
    std::string GetFormName() const;

    // The printable rectangle of the whole page in 1/1200 inch; throws DriverError when no
    // information context can be made.
    void GetPrintableArea(RECT& area);
    // Within a page of the given size (1/1200 inch); empty when no context can be made.
    void GetPrintableAreaInPage(RECT& area, INT pageWidth, INT pageHeight);

private:
    using Bytes = std::vector<BYTE>;  // empty: none

    void loadFields(const Bytes& buffer);
    void storeFields(Bytes& buffer) const;
    BOOL driverMerge(Bytes& buffer);

    Bytes m_snapshot;
    DADVersion m_version;
    IDevModePrinter* m_printer = nullptr;
    IPrintSpooler* m_spooler = nullptr;
    Bytes m_buffer;
    Bytes m_scratch;
    WORD m_size = 0;
    DEVMODEA m_fields{};  // only the public fields this wrapper mirrors are used
    BOOL m_initialized = FALSE;
};

}  // namespace pressroom
