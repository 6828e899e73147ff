/*
 * Keeps print job settings and reads fields out of the raw byte blocks the submitting application
 * sends. The block types load and store little-endian 32-bit values at byte offsets, and the
 * settings class answers its questions from the stored print settings block on each call, caching
 * nothing. A newly stored block therefore takes effect at once, and the reset methods empty groups
 * of fields between jobs.
 */
#include "engine/settings.h"

#include "platform/gdi/gdi.h"
#include "printing/byte_fields.h"

namespace spoolhost {

using namespace printing;

// The offset must leave four bytes inside the block: the last that fits is kGridCounter, as 2579 +
// 4 = 2583.
DWORD PrintSettingsBlock::value(std::size_t offset) const {
    return loadLe32(bytes.data() + offset);
}

void PrintSettingsBlock::setValue(std::size_t offset, DWORD value) {
    storeLe32(bytes.data() + offset, value);
}

DWORD SectionSetup::value(std::size_t offset) const { return loadLe32(bytes.data() + offset); }

void SectionSetup::setValue(std::size_t offset, DWORD value) {
    storeLe32(bytes.data() + offset, value);
}

// Signed, unlike the other two blocks: stored bytes FF FF FF FF come back as -1.
LONG PageDefinition::value(std::size_t offset) const {
    return static_cast<LONG>(loadLe32(bytes.data() + offset));
}

void PageDefinition::setValue(std::size_t offset, LONG value) {
    storeLe32(bytes.data() + offset, static_cast<DWORD>(value));
}

CSpoolHostSettings::CSpoolHostSettings() = default;

CSpoolHostSettings::~CSpoolHostSettings() {
    // Made for several pages per sheet on the job's printer; it goes with the job, however the
    // job ended.
    if (pageNumberFont != nullptr) DeleteObject(pageNumberFont);
}

void CSpoolHostSettings::SetPageDefinition(const PageDefinition& definition) {
    m_layout_page = definition;
    m_paper_page = definition;
}

PageDefinition CSpoolHostSettings::CurrentPageDefinition() const {
    const DWORD kind = LayoutKind();
    // Kind 0 or 5 gives the paper page; kinds 1 to 4 copy the 388 bytes from offset 1891 on, so
    // the result is independent of later changes to the block.
    if (kind < kLayoutFitToPaper || kind > kLayoutPosterTiled) return m_paper_page;
    PageDefinition record;
    const auto* at = m_print_settings.bytes.data() + PrintSettingsBlock::kLayoutPageDefinition;
    std::copy(at, at + PageDefinition::kSize, record.bytes.begin());
    return record;
}

bool CSpoolHostSettings::IsPdfOutput() const {
    return m_print_settings.value(PrintSettingsBlock::kOutputType) == kOutputPdf;
}
bool CSpoolHostSettings::IsPostScriptOutput() const {
    return m_print_settings.value(PrintSettingsBlock::kOutputType) == kOutputPostScript;
}
DWORD CSpoolHostSettings::LayoutKind() const {
    return m_print_settings.value(PrintSettingsBlock::kLayoutKind);
}
bool CSpoolHostSettings::FooterOn() const {
    return m_print_settings.value(PrintSettingsBlock::kFooterOn) != 0;
}
bool CSpoolHostSettings::CornerMarksOn() const {
    return m_print_settings.value(PrintSettingsBlock::kCornerMarks) != 0;
}
bool CSpoolHostSettings::HistoryOn() const {
    return m_print_settings.value(PrintSettingsBlock::kHistory) != 0;
}
bool CSpoolHostSettings::GridCounterOn() const {
    return m_print_settings.value(PrintSettingsBlock::kGridCounterOn) != 0;
}
DWORD CSpoolHostSettings::GridCounter() const {
    return m_print_settings.value(PrintSettingsBlock::kGridCounter);
}

// The saved duplex binding is not among these and keeps its value.
void CSpoolHostSettings::ResetJobInputs() {
    m_print_settings = PrintSettingsBlock{};
    m_layout_page = PageDefinition{};
    m_paper_page = PageDefinition{};
    m_job_devmode.clear();
    m_pdf_settings.Reset();
}

// Once emptied, these read the same as ones the job never sent.
void CSpoolHostSettings::FreePreambleCopies() {
    m_job_devmode.clear();
    for (auto& s : pairA) s.clear();
    for (auto& s : pairB) s.clear();
    stringC.clear();
    stringD.clear();
}

void CSpoolHostSettings::ClearPrinterBlock() {
    // Only forgotten here, not deleted: releasing the device context is left to its owner.
    printerDC = nullptr;
    printerName = {};
    printerString2 = {};
    port = {};
    driverName = {};
    printerString5 = {};
    firstPath = {};
    secondPath = {};
}

}  // namespace spoolhost
