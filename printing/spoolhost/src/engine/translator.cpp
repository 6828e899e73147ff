/*
 * Connects one output kind to the shared engine state. A table built from the base handlers is
 * handed to the constructor, which installs it for the whole engine; text runs are passed on to
 * the engine's text output.
 */
#include "engine/translator.h"

#include "device/embedded_codes.h"
#include "device/metafile_codes.h"
#include "engine/document_codes.h"
#include "engine/drawing_codes.h"
#include "engine/page_codes.h"
#include "text/output_text.h"

namespace spoolhost {

IMPLEMENT_DYNAMIC(CQueueCodeTranslator, CPrintSettingsProvider)

CQueueCodeTranslator::CQueueCodeTranslator(EngineState& engine, OutputKind kind,
                                           const QueueCodeTable& table)
    : CPrintSettingsProvider(engine), m_kind(kind) {
    // Replaces the whole shared table, so entries of an earlier translator do not survive; the
    // destructor does not put them back.
    engine.table = table;
}

// The translator owns the job's drawing object: it goes with it.
CQueueCodeTranslator::~CQueueCodeTranslator() { DrawingState().drawing.reset(); }

// Returned by value, so a caller can change its copy before installing it.
QueueCodeTable CQueueCodeTranslator::BaseTable() {
    QueueCodeTable table;
    installDrawingCodes(table);
    installPageCodes(table);
    installDocumentCodes(table);
    installMetafileCodes(table);
    installEmbeddedDataCodes(table);
    installTextCodes(table);
    return table;
}

void CQueueCodeTranslator::OutputTextRun(WORD first, WORD end, const ParagraphStore& paragraph,
                                         LONG space_extra, LONG letter_extra, DWORD flags,
                                         DWORD reserved) {
    (void)reserved;
    // Without a text output the run is dropped silently.
    if (COutputText* output = Engine().textOutput)
        output->OutputTextRun(first, end, paragraph, space_extra, letter_extra, flags);
}

}  // namespace spoolhost
