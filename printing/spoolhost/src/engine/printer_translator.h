#pragma once
// The raster printer's translator: the common code table with the printer's own bitmap band
// (1-bit bitmaps widened for monochrome printers) and clip rectangle (a GDI clip region), and a
// CPrinterGraphicsInterface as the job's drawing object.
#include "engine/translator.h"

namespace spoolhost {

inline constexpr DWORD kMessageNoGraphicsInterface = 32848;

class CPrinterQueueCodeTranslator : public CQueueCodeTranslator {
    DECLARE_DYNAMIC(CPrinterQueueCodeTranslator)

public:
    explicit CPrinterQueueCodeTranslator(EngineState& engine);

    int BeginDocument() override;
    int CreateGraphicsInterface(int reset) override;

    static QueueCodeTable PrinterTable();

private:
    int makeInterface();
};

}  // namespace spoolhost
