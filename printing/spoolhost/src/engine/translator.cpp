#include "spoolhost/translator.h"

namespace spoolhost {

IMPLEMENT_DYNAMIC(CQueueCodeTranslator, CPrintSettingsProvider)

CQueueCodeTranslator::CQueueCodeTranslator(EngineState& engine, OutputKind kind,
                                           const QueueCodeTable& table)
    : CPrintSettingsProvider(engine), m_kind(kind) {
    engine.table = table;
}

// The translator owns the job's drawing object: it goes with it.
CQueueCodeTranslator::~CQueueCodeTranslator() { DrawingState().drawing.reset(); }

QueueCodeTable CQueueCodeTranslator::BaseTable() { return QueueCodeTable{}; }

}  // namespace spoolhost
