#pragma once
// The translator of PostScript jobs: the common code table, a PostScript drawing device, and
// text runs written as PostScript show operators.
#include "spoolhost/postscript_publisher.h"
#include "spoolhost/translator.h"

namespace spoolhost {

class CPostScriptQueueCodeTranslator : public CQueueCodeTranslator {
    DECLARE_DYNAMIC(CPostScriptQueueCodeTranslator)

public:
    // `publisher` is the process's PostScript publisher; it outlives the translator.
    CPostScriptQueueCodeTranslator(EngineState& engine, CPostScriptPublisher& publisher);

    // A zero `reset` keeps the current device; otherwise a new PostScript device replaces it.
    int CreateGraphicsInterface(int reset) override;

    CPostScriptPublisher& Publisher() { return m_publisher; }

private:
    CPostScriptPublisher& m_publisher;
};

}  // namespace spoolhost
