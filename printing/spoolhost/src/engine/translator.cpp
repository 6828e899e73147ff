#include "spoolhost/translator.h"

#include "device/embedded_codes.h"
#include "device/metafile_codes.h"
#include "engine/document_codes.h"
#include "engine/drawing_codes.h"
#include "spoolhost/page_codes.h"

namespace spoolhost {

IMPLEMENT_DYNAMIC(CQueueCodeTranslator, CPrintSettingsProvider)

CQueueCodeTranslator::CQueueCodeTranslator(EngineState& engine, OutputKind kind,
                                           const QueueCodeTable& table)
    : CPrintSettingsProvider(engine), m_kind(kind) {
    engine.table = table;
}

// The translator owns the job's drawing object: it goes with it.
CQueueCodeTranslator::~CQueueCodeTranslator() { DrawingState().drawing.reset(); }

QueueCodeTable CQueueCodeTranslator::BaseTable() {
    QueueCodeTable table;
    installDrawingCodes(table);
    installPageCodes(table);
    installDocumentCodes(table);
    installMetafileCodes(table);
    installEmbeddedDataCodes(table);
    return table;
}

}  // namespace spoolhost
