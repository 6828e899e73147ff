#pragma once
// The output translator: owns the job's drawing object, installs its code table into the shared
// table when it is made, and holds the drawing codes (1 to 52, 82, 98) every output kind shares.
#include "engine/code_table.h"
#include "engine/print_settings_provider.h"

namespace spoolhost {

class ParagraphStore;

enum class OutputKind : LONG { Printer = 0, PostScript = 1, Pdf = 2 };

class CQueueCodeTranslator : public CPrintSettingsProvider {
    DECLARE_DYNAMIC(CQueueCodeTranslator)

public:
    // Installs `table` into the engine's shared table.
    CQueueCodeTranslator(EngineState& engine, OutputKind kind, const QueueCodeTable& table);
    ~CQueueCodeTranslator() override;

    virtual int BeginDocument() { return 1; }
    virtual int EndDocument() { return 1; }
    // Subclasses make the graphics interface of their output kind into the shared state.
    virtual int CreateGraphicsInterface(int reset) {
        (void)reset;
        return 1;
    }
    virtual CDKBASE* GetGraphicsInterface() { return DrawingState().drawing.get(); }
    virtual QueueCodeTable& GetCodeTable() { return Engine().table; }
    // Draws characters first to end - 1 of `paragraph` at the text position (the text output's
    // run); first 0xFFFF draws nothing.
    virtual void OutputTextRun(WORD first, WORD end, const ParagraphStore& paragraph,
                               LONG space_extra, LONG letter_extra, DWORD flags, DWORD reserved);
    // Called by the text draw pass before a gap or a move (the PDF output ends its text there).
    virtual void TextBreak() {}
    // Called when the printer has started a new sheet (the PostScript output's fonts are
    // selected again there, as each page restores the state before it).
    virtual void SheetStarted() {}
    // Called when a page has set the device context's mapping for its place on the sheet (a
    // label, a poster's tile, a page fitted to the paper or one of several on a sheet): an
    // output that goes past the context, as pass-through PostScript does, takes the mapping on
    // itself there.
    virtual void PageMappingSet(HDC dc) { (void)dc; }
    // Called before the page's footer or corner marks are drawn on the device context in the
    // sheet's own device units: an output that took the page's mapping, or a figure's
    // transform, on itself takes them back.
    virtual void PageMappingEnded() {}

    OutputKind Kind() const { return m_kind; }
    TranslatorDrawingState& DrawingState() const { return Engine().drawingState; }
    // Where a handler reads a payload that was not loaded; null when no record is being read.
    PayloadSource* Source() const { return Engine().payloadSource; }

    // The base table: the drawing codes and the shared handlers every output kind starts from.
    static QueueCodeTable BaseTable();

private:
    OutputKind m_kind;
};

}  // namespace spoolhost
