// The drawing object: context creation, association and destruction, and the calls on the
// object's flags, resolutions and limits.
#include "core/object.h"

#include <cmath>
#include <cstdint>

#include "core/areas.h"
#include "core/attributes.h"
#include "core/dispatch.h"
#include "core/transform.h"
#include "drawkit/memory.h"

namespace drawkit {
namespace {

// Answers 0 on each call. contextCreate installs it, so a fresh context has a callable abort_proc
// from the start.
int neverAbort(void*) { return 0; }

// The flags travel with the numbers: TfmSkew, for one, tests TFM_IDENTITY instead of comparing
// coefficients, so both are written in one assignment.
void identity(CTFMMATRIX& m) {
    m = CTFMMATRIX{TFM_IDENTITY | TFM_NOTRANSLATE | TFM_VALID, 1.0f, 0.0f, 0.0f, 1.0f, 0.0, 0.0};
}

// Works from the smaller of the two resolutions, so the aspect must be settled first. At 600 by
// 300 the aspect is 0.5: 600 * 0.5 gives 300, and 300 / 48 + 0.5 = 6.75 is cut to 6. At 96 by 96
// the result is 2.
std::uint16_t penUnit(const DKPS* ps) {
    float resolution = ps->dpi_x;
    if ((ps->flags & DKF_ASPECT) && (ps->flags & DKF_ASPECT_Y)) {
        resolution = static_cast<float>(roundToLong(double(resolution) * ps->aspect));
    }
    return static_cast<std::uint16_t>(resolution * (1.0f / 48.0f) + 0.5f);
}

}  // namespace

int contextCreate(DKPS** out, int dual, void* owner) {
    *out = nullptr;
    // flags is OR-ed below without an earlier store, so the block has to arrive filled with
    // zeroes.
    auto* ps = static_cast<DKPS*>(dkWinMemAlloc(sizeof(DKPS)));
    if (!ps) return DKERR_NOMEMORY;
    if (dual) ps->flags |= DKF_DUAL;
    ps->tolerance = 0x8000;
    auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(ps));
    // Seeds the serial from the context's own address by folding its low 32 bits into 16:
    // 0x12345678 gives 0x5678 ^ 0x1234 = 0x444C.
    ps->colour_serial = static_cast<std::uint16_t>((address & 0xFFFF) ^ (address >> 16));
    // The stacks start on records inside the context itself. These are no allocations of their
    // own, so a pop must stop before freeing them; tfmPop does so by the null link.
    ps->attrs = &ps->base_attrs;
    ps->tfm = &ps->base_tfm;
    ps->clip = &ps->base_clip;
    ps->base_attrs.fill_slot = 0;
    ps->base_attrs.line_slot = 2;
    ps->base_attrs.palette = defaultPalette();
    ps->base_attrs.effective_palette = defaultPalette();
    ps->base_attrs.colours[DKSLOT_LINE].fore.fill_rule = 1;
    ps->base_attrs.colours[DKSLOT_LINE2].fore.fill_rule = 1;
    attrsSelectCurrent(ps);
    ps->base_tfm.page_units = 0;
    ps->base_tfm.page_orientation = 1;
    ps->pixel_format = 8;
    ps->abort_proc = neverAbort;
    ps->owner = owner;
    deviceDefaults(&ps->dev);
    *out = ps;
    return 0;
}

int associate(DKPS* ps) {
    // Hooks stay bypassed until the end, so extentSetDevice below runs the built-in code while the
    // transforms are still being set up.
    ps->flags |= DKF_NOHOOKS | DKF_ASSOCIATED;
    DKTRANSFORM* t = ps->tfm;
    identity(t->composite);
    identity(t->world);
    identity(t->page);
    identity(t->extent_to_device);
    identity(t->inverse);
    // Equal x values mean that no page window is stored, so the rebuild below skips that step.
    for (DKLONG& v : t->page_window) v = 0;
    t->page_stretch = 0;
    // Bits 0 to 2 stand for the three viewports, and a set bit means off.
    t->viewport_off = 7;
    std::uint8_t units = t->page_units;
    // With units 2 the rebuild would keep whatever page_extent holds. Going through units 0 for
    // this one call derives a starting extent from the device; the real setting returns right
    // after, on failure too.
    if (units == 2) t->page_units = 0;
    int result = extentSetDevice(ps, 0, nullptr);
    t->page_units = units;
    if (result == 0) {
        DKATTRS* attrs = ps->attrs;
        // The default palette is shared between contexts, so it must not be freed here.
        if (attrs->palette != defaultPalette()) dkWinMemFree(attrs->palette);
        attrs->palette = defaultPalette();
        result = mapsRebuild(ps, attrs);
    }
    if (result == 0) result = colourFunctionsChoose(ps);
    if (result == 0 && ps->dither_brushes) result = ditherBuffersCreate(ps, &ps->base_attrs);
    if (result != 0) {
        ps->flags &= ~(DKF_NOHOOKS | DKF_ASSOCIATED);
        return result;
    }
    // Has to follow extentSetDevice, which settles the aspect that penUnit reads.
    ps->pen_unit = penUnit(ps);
    attrsSetDefault(ps);
    ps->fill_dirty = 127;
    ps->line_dirty = 4095;
    ps->tfm_dirty = 255;
    attrsRealise(ps, DKGROUP_FILL, 0);
    ps->flags &= ~DKF_NOHOOKS;
    return 0;
}

void contextDestroy(DKPS* ps, CDKBASE* owner) {
    // Hooks never see the teardown: a hook that answers 0 without popping would otherwise keep
    // the pops below going for ever, and the caller's output is finished anyway.
    ps->flags |= DKF_NOHOOKS;
    while (attrsPop(ps) == 0) {
    }
    // tfmPop answers DKERR_STACKEMPTY at the embedded base level, which ends this loop.
    while (tfmPop(ps) == 0) {
    }
    while (clipPop(ps) == 0) {
    }
    ditherBuffersFree(ps, &ps->base_attrs);
    ps->colour_kind = DKCOLOURMODE_HALFTONE;
    attrsReset(ps);
    dkWinMemFree(ps->ddx_maps);
    ps->ddx_maps = nullptr;
    // Without maps the rebuild only frees; destruction has no result.
    (void)mapsRebuild(ps, ps->attrs);
    bitmapWorkFree(ps);
    textPathFree(ps);
    if (ps->region) {
        regionFree(ps->region);
        ps->region = nullptr;
        ps->flags &= ~DKF_RGNOPEN;
    }
    clipClear(ps);
    dkWinMemFree(ps->captured);
    ps->captured = nullptr;
    // close receives the whole context, so it runs while device_data still exists.
    if (ps->dev.close) ps->dev.close(ps);
    dkWinMemFree(ps->device_data);
    ps->device_data = nullptr;
    ps->flags &= ~DKF_ASSOCIATED;
    (void)owner;
    dkWinMemFree(ps);
}

}  // namespace drawkit

using drawkit::Guard;

CDKBASE::CDKBASE(int dual) : m_valid(0), m_dual(dual != 0), m_ps(nullptr), m_client_data(0) {
    // A failure leaves the context null, which every call checks.
    (void)drawkit::contextCreate(&m_ps, dual, this);
}

// The guard is local to this body, so it unlocks before the members, m_lock among them, are
// destroyed.
CDKBASE::~CDKBASE() {
    Guard guard(m_lock);
    if (m_ps) {
        drawkit::textureCachesRelease(this);
        drawkit::contextDestroy(m_ps, this);
        m_ps = nullptr;
    }
    m_valid = 0;
}

HDC CDKBASE::DCQuery() { return nullptr; }

// Answers 1 for success and 0 for failure, the reverse of associate's codes. A missing context or
// an object already valid also gives 0, and m_valid is left as it was.
int CDKBASE::_PSAssociate() {
    Guard guard(m_lock);
    if (!m_ps || m_valid == DKOK) return 0;
    return drawkit::associate(m_ps) == 0 ? 1 : 0;
}

void CDKBASE::_PSSetType(unsigned char type) {
    Guard guard(m_lock);
    if (m_ps) m_ps->device_type = type;
}

// Resolutions and maximum are stored first because extentSetDevice reads them; the pen unit comes
// after because the rebuild settles the aspect. The pens are then set again from their stored
// sizes, slot 3 only on a dual object.
int CDKBASE::DisplayChange(unsigned short dpi_x, unsigned short dpi_y, DKLONG max_x, DKLONG max_y) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    DKPS* ps = m_ps;
    ps->dpi_x = dpi_x;
    ps->dpi_y = dpi_y;
    ps->max = {max_x, max_y};
    int result = drawkit::extentSetDevice(ps, 0, nullptr);
    ps->pen_unit = drawkit::penUnit(ps);
    for (unsigned char slot = 2; slot <= (m_dual ? 3 : 2); ++slot) {
        const DKLINE& line = drawkit::lineRecord(ps->attrs, slot);
        // The call answers the extent rebuild; pen sizes stored before are accepted again.
        (void)drawkit::penSetSize(ps, slot, line.pen_width, line.pen_height);
    }
    return result;
}

// Zero is ignored because pageExtentRebuild divides by both values. Once the object is valid,
// DisplayChange takes over.
void CDKBASE::DpiSet(unsigned short x, unsigned short y) {
    Guard guard(m_lock);
    if (!m_ps || m_valid == DKOK || x == 0 || y == 0) return;
    m_ps->dpi_x = x;
    m_ps->dpi_y = y;
}

void CDKBASE::DpiQuery(unsigned short* x, unsigned short* y) {
    Guard guard(m_lock);
    bool valid = m_valid == DKOK;
    if (x) *x = valid ? m_ps->dpi_x : 0;
    if (y) *y = valid ? m_ps->dpi_y : 0;
}

void CDKBASE::MinSet(DKLONG x, DKLONG y) {
    Guard guard(m_lock);
    if (!m_ps || m_valid == DKOK || x < 0 || y < 0 || m_ps->device_type == 1) return;
    m_ps->min = {x, y};
}

// Accepted on a valid object too, unlike MinSet, but device_extent keeps its old value until
// extentSetDevice runs again.
void CDKBASE::MaxSet(DKLONG x, DKLONG y) {
    Guard guard(m_lock);
    if (!m_ps || x < 0 || y < 0 || m_ps->device_type == 1) return;
    m_ps->max = {x, y};
}

void CDKBASE::MinQuery(DKLONG* x, DKLONG* y) {
    Guard guard(m_lock);
    bool valid = m_valid == DKOK;
    if (x) *x = valid ? m_ps->min.x : 0;
    if (y) *y = valid ? m_ps->min.y : 0;
}

void CDKBASE::MaxQuery(DKLONG* x, DKLONG* y) {
    Guard guard(m_lock);
    bool valid = m_valid == DKOK;
    if (x) *x = valid ? m_ps->max.x : 0;
    if (y) *y = valid ? m_ps->max.y : 0;
}

DKULONG CDKBASE::FlagsSet(int set, DKULONG bits) {
    Guard guard(m_lock);
    if (!m_ps) return 0;
    DKULONG old = m_ps->flags & DKF_PUBLIC;
    DKULONG change = bits & DKF_PUBLIC;
    if (set) {
        // While a region or text path is open, a request that includes DKF_CAPTURE is dropped
        // whole: the other bits it carries are not set either. Clearing has no such limit.
        bool recording = m_ps->flags & (DKF_RGNOPEN | DKF_TEXTPATH);
        if (!((bits & DKF_CAPTURE) && recording)) m_ps->flags |= change;
    } else {
        m_ps->flags &= ~change;
    }
    return old;
}

DKULONG CDKBASE::FlagsQuery() { return m_ps ? m_ps->flags & DKF_PUBLIC : 0; }

DKULONG CDKBASE::QueryClientData() { return m_client_data; }

DKULONG CDKBASE::SetClientData(DKULONG data) {
    DKULONG old = m_client_data;
    m_client_data = data;
    return old;
}

// Without a valid object the point keeps its contents, whereas MinQuery and MaxQuery store zero.
void CDKBASE::PositionQuery(tagWTFMPOINT* point) {
    Guard guard(m_lock);
    if (m_valid == DKOK && point) *point = m_ps->current;
}

// A set-up value: readable, like its setter, as soon as the context exists.
unsigned char CDKBASE::BmColorEnhanceQuery() {
    Guard guard(m_lock);
    return m_ps ? m_ps->bm_enhance : 0;
}

void CDKBASE::BmColorEnhanceSet(unsigned char mode) {
    Guard guard(m_lock);
    if (!m_ps) return;
    m_ps->bm_enhance = (mode == 0 || mode == 1 || mode == 3 || mode == 4) ? mode : 0;
}

void CDKBASE::BitmapSetDiffuseGamma(int which, unsigned char value) {
    Guard guard(m_lock);
    if (m_ps) m_ps->bm_dither[which != 0 ? 1 : 0] = value;
}
