#pragma once
// What the print settings add to a printed page: a one-line footer text, or four corner marks
// that show the printable area. Drawn with plain GDI calls on the job's printer device context,
// outside the drawing library; the context's mapping is left as it was found.
#include "engine/print_settings_provider.h"
#include "platform/gdi/types.h"

namespace spoolhost {

class CCustomPageDrawer : public CPrintSettingsProvider {
    DECLARE_DYNAMIC(CCustomPageDrawer)

public:
    CCustomPageDrawer(EngineState& engine, HDC dc);

    // The TextOutA result; 0 without a device context.
    int DrawFooterText();
    // The last LineTo result; 0 without a device context.
    int DrawCornerMarks();

    void SaveState();
    void RestoreState();

private:
    struct Printable {
        int dpi_x;
        int dpi_y;
        LONG width;   // device units
        LONG height;  // device units
    };
    // The common start: MM_TEXT, origins at 0 and the printable area in device units.
    Printable begin();

    HDC m_dc;
    UINT m_text_align = 0;
    int m_map_mode = 0;
    POINT m_viewport_origin{};
    POINT m_window_origin{};
};

}  // namespace spoolhost
