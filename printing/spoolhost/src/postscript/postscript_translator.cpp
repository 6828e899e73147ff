#include "spoolhost/postscript_translator.h"

#include <memory>
#include <new>

#include "spoolhost/printer_translator.h"

namespace spoolhost {

IMPLEMENT_DYNAMIC(CPostScriptQueueCodeTranslator, CQueueCodeTranslator)

CPostScriptQueueCodeTranslator::CPostScriptQueueCodeTranslator(EngineState& engine,
                                                               CPostScriptPublisher& publisher)
    : CQueueCodeTranslator(engine, OutputKind::PostScript, BaseTable()), m_publisher(publisher) {}

int CPostScriptQueueCodeTranslator::CreateGraphicsInterface(int reset) {
    if (reset == 0) return 1;
    TranslatorDrawingState& state = DrawingState();
    state.drawing.reset();
    std::unique_ptr<CPostScriptGraphicsInterface> made;
    try {
        made = std::make_unique<CPostScriptGraphicsInterface>(Engine(), &m_publisher, 1);
    } catch (const std::bad_alloc&) {
        ReportError(kMessageNoGraphicsInterface);
        return 0;
    }
    m_publisher.SetDevice(made.get());
    made->Initialize(nullptr, 0, 0);
    state.drawing = std::move(made);
    return 1;
}

}  // namespace spoolhost
