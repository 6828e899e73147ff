#pragma once
// The preamble parser: the records before the document name record describe the job (printer,
// paper, copies, layout, paths, print settings). The extractor reads them into the running job's
// settings and, for the print settings block, the page definitions and the job DEVMODE, into the
// engine's settings.
#include <span>
#include <string_view>

#include "engine/print_settings_provider.h"
#include "job_file.h"
#include "printing/names.h"

namespace spoolhost {

// A DEVMODE copy is used only when it holds its own fields up to the paper width and the sizes
// it declares for itself.
inline constexpr std::size_t kDevModeMinimum = 52;

class CQueueCodeExtractor : public CPrintSettingsProvider, private QueueCodeFileEvents {
    DECLARE_DYNAMIC(CQueueCodeExtractor)

public:
    explicit CQueueCodeExtractor(EngineState& engine)
        : CPrintSettingsProvider(engine), m_file(*this) {}

    CQueueCodeFile& File() { return m_file; }

    // Parses the preamble into the running job's settings, starting with `record`, which holds
    // the first record. 1 when the document name record ended it; 0 at the end of the file, on a
    // cancel, or when a layout record (99, 100) is not followed by the section record (75).
    int ParsePreamble(QueueCodeRecord& record);

private:
    void jobFileError(const JobFileError& error) override;
    void jobFileProgress(WORD percent) override;

    // One record; false ends the preamble with the result in `result`.
    bool parseRecord(QueueCodeRecord& record, int& result);
    // The payload bytes this record's code may use: the loaded part, or for the codes that read
    // long payloads themselves, the payload read from the file (capped by `limit`).
    std::span<const BYTE> payloadOf(QueueCodeRecord& record, DWORD limit);
    bool preambleTail(QueueCodeRecord& record);

    void documentName(std::span<const BYTE> payload);
    void layoutGrid(std::span<const BYTE> payload);
    void paper(std::span<const BYTE> payload);
    void printerStrings(std::span<const BYTE> payload);
    void paths(std::span<const BYTE> payload);

    CQueueCodeFile m_file;
    std::vector<BYTE> m_long_payload;
};

// Copies the payload of code 75 into a section setup; fields the payload does not carry keep
// their content.
void applySectionPayload(std::span<const BYTE> payload, SectionSetup& section);
// The section's name, 16-bit characters cut to the field and zero-terminated.
void setSectionName(SectionSetup& section, std::u16string_view name);

}  // namespace spoolhost
