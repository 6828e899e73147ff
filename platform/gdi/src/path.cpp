// Paths: figures are kept in device coordinates while the path is open.
#include "clip.h"
#include "draw.h"
#include "emf_records.h"
#include "metafile.h"
#include "platform/gdi/gdi.h"

using namespace platform::gdi;

namespace {

// For calls that need no particular path state, so the record can be written at once. EndPath and
// CloseFigure can still fail on the state and therefore record after their own check. The caller
// must hold the registry lock.
Dc* pathDc(HDC hdc, const char* name, DWORD record) {
    Dc* dc = findDc(hdc);
    if (!dc) return nullptr;
    note(*dc, name);
    if (dc->recorder) dc->recorder->values(record, {});
    return dc;
}

// A path call that consumes a closed path; the path is discarded afterwards.
template <typename Use>
BOOL consumePath(HDC hdc, const char* name, DWORD record, Use use) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return FALSE;
    note(*dc, name);
    // A path still open, or none at all, is refused and left as it is.
    if (dc->path_status != Dc::PathStatus::Closed) return FALSE;
    // A zero record means the caller writes its own or none. The bounds 0, 0, -1, -1 are an empty
    // rectangle.
    if (dc->recorder && record) dc->recorder->values(record, {0, 0, -1, -1});
    const bool drawing = !dc->recorder;
    const BOOL ok = use(*dc, drawing);
    // Reached even when use reports failure, so the path is gone either way.
    dc->path.clear();
    dc->path_status = Dc::PathStatus::None;
    return ok;
}

void fillPath(Dc& dc) {
    auto ink = brushInk(dc, dc.state.brush.get());
    if (!ink) return;
    Coverage c(surfaceLimits(dc));
    fillPolygons(c, pathPolygons(dc), dc.state.fill_mode);
    c.normalise();
    paintCoverage(dc, c, *ink, dc.state.rop2);
}

void strokePath(Dc& dc) {
    auto ink = penInk(dc);
    if (!ink) return;
    Coverage c(surfaceLimits(dc));
    // The figures are gathered into one Coverage and painted by one call, so a raster operation
    // such as XOR is not applied once per figure.
    for (const Figure& f : dc.path)
        strokePolyline(c, f.points, f.closed, penWidth(dc), strokeStyle(dc));
    c.normalise();
    paintCoverage(dc, c, *ink, dc.state.rop2);
}

}  // namespace

BOOL BeginPath(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = pathDc(hdc, "BeginPath", EMR_BEGINPATH);
    if (!dc) return FALSE;
    // Starting again drops whatever path the DC held, open or closed.
    dc->path.clear();
    dc->path_status = Dc::PathStatus::Open;
    return TRUE;
}

BOOL EndPath(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return FALSE;
    note(*dc, "EndPath");
    if (dc->path_status != Dc::PathStatus::Open) return FALSE;
    if (dc->recorder) dc->recorder->values(EMR_ENDPATH, {});
    dc->path_status = Dc::PathStatus::Closed;
    return TRUE;
}

BOOL AbortPath(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = pathDc(hdc, "AbortPath", EMR_ABORTPATH);
    if (!dc) return FALSE;
    dc->path.clear();
    dc->path_status = Dc::PathStatus::None;
    return TRUE;
}

BOOL CloseFigure(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return FALSE;
    note(*dc, "CloseFigure");
    // The empty check also guards back() below, which needs a figure to mark.
    if (dc->path_status != Dc::PathStatus::Open || dc->path.empty()) return FALSE;
    if (dc->recorder) dc->recorder->values(EMR_CLOSEFIGURE, {});
    dc->path.back().closed = true;
    return TRUE;
}

BOOL FillPath(HDC hdc) {
    return consumePath(hdc, "FillPath", EMR_FILLPATH, [](Dc& dc, bool drawing) {
        if (drawing) fillPath(dc);
        return TRUE;
    });
}

BOOL StrokePath(HDC hdc) {
    return consumePath(hdc, "StrokePath", EMR_STROKEPATH, [](Dc& dc, bool drawing) {
        if (drawing) strokePath(dc);
        return TRUE;
    });
}

BOOL StrokeAndFillPath(HDC hdc) {
    return consumePath(hdc, "StrokeAndFillPath", EMR_STROKEANDFILLPATH, [](Dc& dc, bool drawing) {
        if (drawing) {
            // Closing comes first so that the stroke draws the closing edges too; filling before
            // stroking leaves the outline on top. The figures can be altered because consumePath
            // discards them afterwards.
            for (Figure& f : dc.path) f.closed = true;
            fillPath(dc);
            strokePath(dc);
        }
        return TRUE;
    });
}

BOOL SelectClipPath(HDC hdc, int mode) {
    // Checked before consumePath, so a bad mode does not cost the caller the path.
    if (mode < RGN_AND || mode > RGN_COPY) return FALSE;
    return consumePath(hdc, "SelectClipPath", 0, [mode](Dc& dc, bool) {
        // This record carries the mode instead of bounds, hence the zero passed above. The clip
        // region is selected on a recording DC as well.
        if (dc.recorder) dc.recorder->values(EMR_SELECTCLIPPATH, {mode});
        const RegionData r = regionFromPolygons(pathPolygons(dc), dc.state.fill_mode);
        return selectClip(dc, &r, mode) != RGN_ERROR ? TRUE : FALSE;
    });
}

HRGN PathToRegion(HDC hdc) {
    HRGN result = nullptr;
    // The lambda is skipped when no closed path exists, which leaves result null.
    consumePath(hdc, "PathToRegion", 0, [&](Dc& dc, bool) {
        auto r = std::make_shared<RegionObject>();
        r->data = regionFromPolygons(pathPolygons(dc), dc.state.fill_mode);
        result = handleOf<HRGN>(addObject(r));
        return TRUE;
    });
    return result;
}
