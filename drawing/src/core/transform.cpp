// The transform block: world, page and extent-to-device matrices, extents, viewports and the
// internal operations behind the transform calls.
#include "core/transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/object.h"
#include "drawkit/memory.h"

namespace drawkit {
namespace {

// Coefficients and offsets smaller than this count as zero.
constexpr float kEpsilon = 1e-6f;
// Precise enough for right angles to be recognised: 90 degrees gives a cosine of about 1e-13 in
// size, far below kEpsilon, so tfmAxisCode still sees a quarter turn.
constexpr double kDegToRad = 3.14159265359 / 180.0;

// Both comparisons are false for a value that is not a number, so such a factor is never taken for
// "no change".
bool nearOne(float v) { return v > 0.999999f && v < 1.000001f; }

// Resets the flags together with the coefficients, so tests on TFM_IDENTITY hold right after a
// reset.
void identity(CTFMMATRIX& m) {
    m = CTFMMATRIX{TFM_IDENTITY | TFM_NOTRANSLATE | TFM_VALID, 1.0f, 0.0f, 0.0f, 1.0f, 0.0, 0.0};
}

// The world (which != 2) or page matrix; choosing the page matrix forgets the stored window.
CTFMMATRIX& selectMatrix(DKTRANSFORM* t, unsigned char which) {
    // Any value other than 2 lands on the world matrix. Callers select after their hook and
    // early-exit checks, so a call that changes nothing leaves a stored page window alone.
    if (which != 2) return t->world;
    for (DKLONG& v : t->page_window) v = 0;
    t->page_stretch = 0;
    return t->page;
}

// Both bounds are inclusive, so 0 to 99 is 100 wide. The sum is made in 64 bits because 0 to
// 0x7FFFFFFF would overflow 32. A result of 0 or less marks an empty rectangle.
std::int64_t widthOf(const tagWDKRECT& r) { return std::int64_t(r.xmax) - r.xmin + 1; }
std::int64_t heightOf(const tagWDKRECT& r) { return std::int64_t(r.ymax) - r.ymin + 1; }

// Builds the page matrix that maps a window onto the page extent.
void pageWindowMatrix(const DKTRANSFORM* t, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, int stretch,
                      CTFMMATRIX* out) {
    // Corners given in descending or equal order turn the axis round. The bounds are then sorted,
    // so equal corners still give a size of 1 and the divisions below never meet zero.
    bool flip_x = x2 <= x1, flip_y = y2 <= y1;
    double lx = std::min(x1, x2), hx = std::max(x1, x2);
    double ly = std::min(y1, y2), hy = std::max(y1, y2);
    double w = hx - lx + 1, h = hy - ly + 1;
    const tagWDKRECT& p = t->page_extent;
    double big_w = double(widthOf(p)), big_h = double(heightOf(p));
    float sx = static_cast<float>(big_w / w), sy = static_cast<float>(big_h / h);
    identity(*out);
    // Each Pre call acts before what the matrix already does, so a point passes these steps from
    // the last to the first. The halves line up outer pixel edges: stretching 0 to 99 onto 0 to
    // 199 has scale 2 and sends -0.5 to -0.5 and 99.5 to 199.5.
    out->TranslatePre(flip_x ? p.xmax + 0.5 : p.xmin - 0.5, flip_y ? p.ymax + 0.5 : p.ymin - 0.5);
    // Without stretch both axes take the smaller scale, which keeps proportions: factors of 2
    // across and 4 down become 2 and 2.
    if (!stretch) {
        if (sy >= sx) {
            sy = sx;
            out->TranslatePre(0.0, (big_h - h * sx) / 2);
        } else {
            sx = sy;
            out->TranslatePre((big_w - w * sy) / 2, 0.0);
        }
    }
    out->ScalePre(flip_x ? -sx : sx, flip_y ? -sy : sy);
    out->TranslatePre(0.5 - lx, 0.5 - ly);
}

// The page-window step without hooks: replaces the page matrix and stores the window.
int setPageWindow(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, int stretch) {
    CTFMMATRIX m;
    pageWindowMatrix(ps->tfm, x1, y1, x2, y2, stretch, &m);
    // tfmSet clears page_window while selecting the page matrix, so the window has to be stored
    // after this call, not before.
    int result = tfmSet(ps, 2, 2, &m);
    DKTRANSFORM* t = ps->tfm;
    // The order is x1, x2, y2, y1. tfmRebuildFromDevice unpacks it the same way and compares the
    // first two entries to learn whether a window exists.
    t->page_window[0] = x1;
    t->page_window[1] = x2;
    t->page_window[2] = y2;
    t->page_window[3] = y1;
    t->page_stretch = stretch != 0;
    return result;
}

// Units 1 make the page equal to the device extent. Otherwise the page counts 1200 units for every
// dpi_x pixels across and dpi_y pixels down: 4800 pixels at 600 become 9600 units, stored as 0 to
// 9599.
int pageExtentRebuild(DKPS* ps) {
    DKTRANSFORM* t = ps->tfm;
    if (t->page_units == 1) {
        t->page_extent = t->device_extent;
        return 0;
    }
    if (ps->dpi_x == 0 || ps->dpi_y == 0) return DKERR_BADARG;
    float fx = 1200.0f / ps->dpi_x;
    float fy = ps->dpi_x == ps->dpi_y ? fx : 1200.0f / ps->dpi_y;
    auto w = static_cast<std::int64_t>(double(widthOf(t->device_extent)) * fx);
    auto h = static_cast<std::int64_t>(double(heightOf(t->device_extent)) * fy);
    // Turns a size into an inclusive last coordinate. The clamp keeps an empty size at 0 and an
    // oversized one within the positive 32-bit range.
    auto last = [](std::int64_t size) {
        return static_cast<DKLONG>(std::clamp<std::int64_t>(size - 1, 0, 0x7FFFFFFF));
    };
    t->page_extent = {0, 0, last(w), last(h)};
    return 0;
}

}  // namespace

// Points run through world, page and extent-to-device in that order, and the composite and its
// inverse must be refreshed together. The new composite and the dirty bit stand even when the
// inversion fails; the caller then gets its code.
int tfmRecompute(DKPS* ps) {
    DKTRANSFORM* t = ps->tfm;
    CTFMMATRIX page_to_device;
    page_to_device.Concat(&t->page, &t->extent_to_device);
    t->composite.Concat(&t->world, &page_to_device);
    ps->tfm_dirty |= 0x80;
    return t->inverse.Invert(&t->composite);
}

// Intersects the device extent with the bounding boxes of the enabled viewports. It reads the
// composite, so tfmRecompute has to run first whenever a matrix has changed.
int tfmRebuildClipExtent(DKPS* ps) {
    DKTRANSFORM* t = ps->tfm;
    tagWDKRECT clip = t->device_extent;
    for (int index = 2; index >= 0; --index) {
        if (t->viewport_off & (1u << index)) continue;
        CTFMMATRIX m;
        // Each viewport lives in its own space: 2 in page extent units, 1 in page coordinates, 0
        // in world coordinates. The matrix picked carries that space the rest of the way to the
        // device.
        if (index == 2) {
            m = t->extent_to_device;
        } else if (index == 1) {
            m.Concat(&t->page, &t->extent_to_device);
        } else {
            m = t->composite;
        }
        const tagWDKRECT& v = t->viewports[index];
        // All four corners are needed because a rotation can make any of them the extreme one; two
        // opposite corners would give too small a box.
        tagWTFMPOINT corners[4] = {
            {v.xmin, v.ymin}, {v.xmax, v.ymin}, {v.xmax, v.ymax}, {v.xmin, v.ymax}};
        m.TransformPoints(corners, 4, corners, 1);
        tagWTFMPOINT lo, hi;
        tfmPointsExtent(corners, 4, &lo, &hi);
        // Viewports that do not meet leave xmin above xmax, and that inverted rectangle is stored
        // as it is.
        clip.xmin = std::max(clip.xmin, lo.x);
        clip.ymin = std::max(clip.ymin, lo.y);
        clip.xmax = std::min(clip.xmax, hi.x);
        clip.ymax = std::min(clip.ymax, hi.y);
    }
    // A rectangle given to extentSetDevice may reach past the surface, so this device type is also
    // held to 0 and its maximum.
    if (ps->device_type == 1) {
        clip.xmin = std::max(clip.xmin, 0);
        clip.ymin = std::max(clip.ymin, 0);
        clip.xmax = std::min(clip.xmax, ps->max.x);
        clip.ymax = std::min(clip.ymax, ps->max.y);
    }
    // Bit 0x20 is raised only on a real change, so repeated rebuilds with the same outcome add no
    // dirty mark.
    if (std::memcmp(&clip, &t->clip_extent, sizeof clip) != 0) {
        t->clip_extent = clip;
        ps->tfm_dirty |= 0x20;
    }
    return 0;
}

int tfmRebuildExtentToDevice(DKPS* ps) {
    DKTRANSFORM* t = ps->tfm;
    const tagWDKRECT& dev = t->device_extent;
    const tagWDKRECT& page = t->page_extent;
    // Guards the divisions below against an empty page.
    if (widthOf(page) <= 0 || heightOf(page) <= 0) return DKERR_BADARG;
    float sx = static_cast<float>(double(widthOf(dev)) / double(widthOf(page)));
    float sy = static_cast<float>(double(heightOf(dev)) / double(heightOf(page)));
    // Orientation bit 1 turns x and bit 0 turns y, each compared with the device's own flip flag,
    // so two flips cancel out. The initial orientation 1 turns y alone when neither flag is set.
    bool flip_x = ((t->page_orientation >> 1) & 1) != ((ps->flags & DKF_FLIPX) ? 1 : 0);
    bool flip_y = (t->page_orientation & 1) != ((ps->flags & DKF_FLIPY) ? 1 : 0);
    double origin_x = dev.xmin - 0.5, origin_y = dev.ymin - 0.5;
    if (flip_x) {
        sx = -sx;
        origin_x = dev.xmax + 0.5;
    }
    if (flip_y) {
        sy = -sy;
        origin_y = dev.ymax + 0.5;
    }
    CTFMMATRIX& m = t->extent_to_device;
    m.a = sx;
    m.b = 0.0f;
    m.c = 0.0f;
    m.d = sy;
    // Puts the page's outer edge on the device's outer edge. For device 0 to 4799 and page 0 to
    // 9599, sx is 0.5 and tx is -0.5 + 0.25 = -0.25, so page 9599.5 lands on 4799.5. The offsets
    // are added in device pixels.
    m.tx = origin_x - (page.xmin - 0.5) * sx + ps->offset_x;
    m.ty = origin_y - (page.ymin - 0.5) * sy + ps->offset_y;
    // The coefficients were written directly, past the matrix's own methods, so this must come
    // before the matrix is used in a product.
    normalise(m);
    int result = tfmRecompute(ps);
    // aspect is the smaller resolution over the larger, so it never exceeds 1, and DKF_ASPECT_Y
    // tells that x is the finer axis: 600 by 300 sets the flag and stores 0.5.
    if (ps->dpi_x != ps->dpi_y) {
        ps->flags |= DKF_ASPECT;
        if (ps->dpi_x >= ps->dpi_y) {
            ps->flags |= DKF_ASPECT_Y;
            ps->aspect = float(ps->dpi_y) / float(ps->dpi_x);
        } else {
            ps->flags &= ~DKF_ASPECT_Y;
            ps->aspect = float(ps->dpi_x) / float(ps->dpi_y);
        }
    } else {
        ps->flags &= ~DKF_ASPECT;
        ps->aspect = 1.0f;
    }
    // The clip step answers 0 on every path, so the result of the recompute passes through
    // unchanged. It runs even after a failed inversion, since it needs just the forward matrices.
    return result | tfmRebuildClipExtent(ps);
}

int tfmRebuildFromDevice(DKPS* ps) {
    DKTRANSFORM* t = ps->tfm;
    // Units 2 mean that the caller owns page_extent through ExtentSetPage, so a device change
    // leaves it and the page matrix alone.
    if (t->page_units != 2) {
        int result = pageExtentRebuild(ps);
        if (result != 0) return result;
        if (t->page_window[0] != t->page_window[1]) {
            // Stored as x1, x2, y2, y1.
            DKLONG x1 = t->page_window[0], x2 = t->page_window[1];
            // Copied out before the call because tfmSet zeroes the stored window on its way.
            DKLONG y2 = t->page_window[2], y1 = t->page_window[3];
            // The result is dropped because it was computed with the old extent_to_device; the
            // rebuild below computes the composite again and answers for it.
            setPageWindow(ps, x1, y1, x2, y2, t->page_stretch);
        }
    }
    return tfmRebuildExtentToDevice(ps);
}

int extentSetDevice(DKPS* ps, unsigned char kind, const tagWDKRECT* rect) {
    int hooked;
    if (callHook<DKINFUNC_EXTENTSETDEVICE>(ps, hooked, kind, rect)) return hooked;
    DKTRANSFORM* t = ps->tfm;
    // A missing or inverted rectangle is no error: like any kind other than 1, it falls back to
    // the minimum and maximum of the context.
    if (kind == 1 && rect && rect->xmin <= rect->xmax && rect->ymin <= rect->ymax) {
        t->device_extent = *rect;
    } else {
        t->device_extent = {ps->min.x, ps->min.y, ps->max.x, ps->max.y};
    }
    return tfmRebuildFromDevice(ps);
}

// Mode 0 applies the given matrix before the current one, mode 1 after it, and any other mode
// replaces it. With a current scale of 2 and a given shift of 10, x = 1 becomes 22 in mode 0 and
// 12 in mode 1.
int tfmSet(DKPS* ps, unsigned char which, unsigned char mode, const CTFMMATRIX* m) {
    int hooked;
    if (callHook<DKINFUNC_TFMSET>(ps, hooked, which, mode, m)) return hooked;
    if (!m) return DKERR_BADARG;
    CTFMMATRIX& target = selectMatrix(ps->tfm, which);
    // Both operands are copied because the product is written over one of them, and the caller's
    // pointer may refer to that same matrix.
    const CTFMMATRIX current = target;
    const CTFMMATRIX given = *m;
    if (mode == 0) {
        target.Concat(&given, &current);
    } else if (mode == 1) {
        target.Concat(&current, &given);
    } else {
        target = given;
    }
    return tfmRecompute(ps);
}

int tfmScale(DKPS* ps, unsigned char which, unsigned char mode, float x, float y) {
    int hooked;
    if (callHook<DKINFUNC_TFMSCALE>(ps, hooked, which, mode, x, y)) return hooked;
    bool no_change = nearOne(x) && nearOne(y);
    // Leaving here also keeps a stored page window, which selectMatrix would clear. Replace mode
    // must go on, since it still has to reset the matrix to identity.
    if (no_change && mode <= 1) return 0;
    CTFMMATRIX& m = selectMatrix(ps->tfm, which);
    if (mode == 0) {
        m.ScalePre(x, y);
    } else if (mode == 1) {
        m.ScalePost(x, y);
    } else {
        identity(m);
        if (!no_change) m.ScalePost(x, y);
    }
    return tfmRecompute(ps);
}

int tfmRotate(DKPS* ps, unsigned char which, unsigned char mode, float cosine, float sine) {
    int hooked;
    if (callHook<DKINFUNC_TFMROTATE>(ps, hooked, which, mode, cosine, sine)) return hooked;
    // The cosine alone is not enough: near angle zero it stays close to 1 while the sine already
    // shows a small turn.
    bool no_rotation = nearOne(cosine) && std::fabs(sine) < kEpsilon;
    if (no_rotation && mode <= 1) return 0;
    CTFMMATRIX& m = selectMatrix(ps->tfm, which);
    if (mode == 0) {
        m.RotatePre(sine, cosine);
    } else if (mode == 1) {
        m.RotatePost(sine, cosine);
    } else {
        identity(m);
        if (!no_rotation) m.RotatePost(sine, cosine);
    }
    return tfmRecompute(ps);
}

// The new level starts as a full copy, so the current mapping does not change and no dirty bit is
// raised.
int tfmPush(DKPS* ps) {
    int hooked;
    if (callHook<DKINFUNC_TFMPUSH>(ps, hooked)) return hooked;
    auto* level = static_cast<DKTRANSFORM*>(dkWinMemAllocNoZ(sizeof(DKTRANSFORM)));
    if (!level) return DKERR_NOMEMORY;
    *level = *ps->tfm;
    // The copy brought the old level's own link along, so the link is set after it.
    level->link = ps->tfm;
    ps->tfm = level;
    return 0;
}

int tfmPop(DKPS* ps) {
    int hooked;
    if (callHook<DKINFUNC_TFMPOP>(ps, hooked)) return hooked;
    DKTRANSFORM* level = ps->tfm;
    // The base level has no link and belongs to the context, so it is never freed here.
    if (!level->link) return DKERR_STACKEMPTY;
    ps->tfm_dirty |= 0x80;
    ps->tfm = level->link;
    dkWinMemFree(level);
    return 0;
}

// Measures how long a horizontal and a vertical stroke of this length become on the device: (a, b)
// is the image of the x axis, (c, d) that of the y axis. Either output may be null.
void scalarToDevice(DKPS* ps, DKLONG length, DKLONG* x, DKLONG* y) {
    const CTFMMATRIX& m = ps->tfm->composite;
    double l = length;
    double v1x = m.a * l, v1y = m.b * l, v2x = m.c * l, v2y = m.d * l;
    bool aspect = ps->flags & DKF_ASPECT;
    bool on_x = ps->flags & DKF_ASPECT_Y;
    double r = ps->aspect;
    // With unequal resolutions a plain root would mix pixels of two sizes. The finer axis is
    // scaled to the coarser one first, and its result is scaled back. At 600 by 300, an x stroke
    // turned upright and 10 pixels tall answers 10 / 0.5 = 20, the same length in x pixels.
    if (aspect) {
        if (on_x) {
            v1x *= r;
            v2x *= r;
        } else {
            v1y *= r;
            v2y *= r;
        }
    }
    double l1 = std::sqrt(v1x * v1x + v1y * v1y), l2 = std::sqrt(v2x * v2x + v2y * v2y);
    if (aspect && r != 0.0) {
        if (on_x) {
            l1 /= r;
        } else {
            l2 /= r;
        }
    }
    // A matrix that is not a number gives no length.
    auto cap = [](double v) -> DKLONG {
        // Lengths are not negative, so adding a half rounds to nearest. The upper bound is tested
        // before the cast, which is undefined for values outside the integer's range.
        double t = v + 0.5;
        if (t != t) return 0;
        return t >= 2147483647.0 ? 0x7FFFFFFF : static_cast<DKLONG>(t);
    };
    if (x) *x = cap(l1);
    if (y) *y = cap(l2);
}

void pointsToDevice(DKPS* ps, tagWTFMPOINT* points, DKULONG count, int translate) {
    // In this mode the points already are device coordinates and stay untouched;
    // PointsInvTransform makes the same exception.
    if (ps->flags & DKF_DEVICECOORDS) return;
    ps->tfm->composite.TransformPoints(points, count, points, translate);
}

// Classifies matrices that keep the axes upright. Codes 0 to 3 are unswapped, with 2 for a
// negative a and 1 for a negative d; 4 to 7 swap x and y. Identity gives 0, a half turn 3, and b =
// 1 with c = -1 gives 4. Anything slanted gives -1.
int tfmAxisCode(const CTFMMATRIX* m) {
    if (std::fabs(m->b) < kEpsilon && std::fabs(m->c) < kEpsilon) {
        return (m->a < -kEpsilon ? 2 : 0) + (m->d < -kEpsilon ? 1 : 0);
    }
    if (std::fabs(m->a) < kEpsilon && std::fabs(m->d) < kEpsilon) {
        return (m->c > kEpsilon ? 6 : 4) + (m->b < -kEpsilon ? 1 : 0);
    }
    return -1;
}

}  // namespace drawkit

using drawkit::Guard;

int CDKBASE::TfmPush() {
    // The mutex is recursive, so a hook called beneath this lock can use the object's public
    // methods on the same thread.
    Guard guard(m_lock);
    return m_valid == DKOK ? drawkit::tfmPush(m_ps) : DKERR_NOTINIT;
}

int CDKBASE::TfmPop() {
    Guard guard(m_lock);
    return m_valid == DKOK ? drawkit::tfmPop(m_ps) : DKERR_NOTINIT;
}

void CDKBASE::TfmQuery(unsigned char which, CTFMMATRIX* out) {
    Guard guard(m_lock);
    if (!out) return;
    if (m_valid != DKOK) {
        std::memset(static_cast<void*>(out), 0, sizeof(CTFMMATRIX));
        return;
    }
    const DKTRANSFORM* t = m_ps->tfm;
    // Reading knows more matrices than writing: a value outside 1 to 4 answers the composite here,
    // while the setters send it to the world matrix.
    switch (which) {
        case 1:
            *out = t->world;
            break;
        case 2:
            *out = t->page;
            break;
        case 3:
            *out = t->extent_to_device;
            break;
        case 4:
            *out = t->inverse;
            break;
        default:
            *out = t->composite;
            break;
    }
}

int CDKBASE::TfmTranslate(unsigned char which, unsigned char mode, double x, double y) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    int hooked;
    if (drawkit::callHook<DKINFUNC_TFMTRANSLATE>(m_ps, hooked, which, mode, x, y)) return hooked;
    CTFMMATRIX& m = drawkit::selectMatrix(m_ps->tfm, which);
    if (mode == 0) {
        m.TranslatePre(x, y);
    } else if (mode == 1) {
        m.TranslatePost(x, y);
    } else {
        drawkit::identity(m);
        // A negligible shift is skipped so that the matrix stays an exact identity with its flags.
        if (!(std::fabs(x) < drawkit::kEpsilon && std::fabs(y) < drawkit::kEpsilon)) {
            m.TranslatePost(x, y);
        }
    }
    return drawkit::tfmRecompute(m_ps);
}

int CDKBASE::TfmScale(unsigned char which, unsigned char mode, float x, float y) {
    Guard guard(m_lock);
    return m_valid == DKOK ? drawkit::tfmScale(m_ps, which, mode, x, y) : DKERR_NOTINIT;
}

int CDKBASE::TfmScaleInt(unsigned char which, unsigned char mode, DKLONG nx, DKLONG dx, DKLONG ny,
                         DKLONG dy) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    // Checked before the hook is offered the operation, as is the unchanged ratio below. That one
    // compares integers, so it is exact; other ratios are divided in double and rounded to float
    // once, 3 over 2 giving 1.5.
    if (dx == 0 || dy == 0) return TFMERR_DIVZERO;
    if (nx == dx && ny == dy && mode <= 1) return 0;
    return drawkit::tfmScale(m_ps, which, mode, static_cast<float>(double(nx) / dx),
                             static_cast<float>(double(ny) / dy));
}

int CDKBASE::TfmRotate(unsigned char which, unsigned char mode, float cosine, float sine) {
    Guard guard(m_lock);
    return m_valid == DKOK ? drawkit::tfmRotate(m_ps, which, mode, cosine, sine) : DKERR_NOTINIT;
}

int CDKBASE::TfmRotateAngle(unsigned char which, unsigned char mode, float degrees) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    if (std::fabs(degrees) < drawkit::kEpsilon) {
        // In replace mode a zero angle still resets the matrix, which tfmRotate does for cosine 1
        // and sine 0.
        return mode <= 1 ? 0 : drawkit::tfmRotate(m_ps, which, mode, 1.0f, 0.0f);
    }
    double rad = degrees * drawkit::kDegToRad;
    return drawkit::tfmRotate(m_ps, which, mode, static_cast<float>(std::cos(rad)),
                              static_cast<float>(std::sin(rad)));
}

int CDKBASE::TfmSkew(unsigned char which, unsigned char mode, tagWTFMFPOINT* x_axis,
                     tagWTFMFPOINT* y_axis) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    int hooked;
    if (drawkit::callHook<DKINFUNC_TFMSKEW>(m_ps, hooked, which, mode, x_axis, y_axis)) {
        return hooked;
    }
    if (!x_axis || !y_axis) return DKERR_BADARG;
    CTFMMATRIX skew{TFM_VALID, x_axis->x, x_axis->y, y_axis->x, y_axis->y, 0.0, 0.0};
    drawkit::normalise(skew);
    // The two axes must not be parallel: (1, 2) and (2, 4) give 1 * 4 - 2 * 2 = 0. Testing before
    // selectMatrix keeps the matrix and the page window intact on refusal.
    if (std::fabs(double(skew.a) * skew.d - double(skew.c) * skew.b) < drawkit::kEpsilon) {
        return DKERR_SINGULAR;
    }
    CTFMMATRIX& m = drawkit::selectMatrix(m_ps->tfm, which);
    // A product with identity is the skew itself, so it is stored directly.
    if (m.flags & TFM_IDENTITY) mode = 2;
    const CTFMMATRIX current = m;
    if (mode == 0) {
        m.Concat(&skew, &current);
    } else if (mode == 1) {
        m.Concat(&current, &skew);
    } else {
        m = skew;
    }
    return drawkit::tfmRecompute(m_ps);
}

int CDKBASE::TfmSet(unsigned char which, unsigned char mode, const CTFMMATRIX* m) {
    Guard guard(m_lock);
    return m_valid == DKOK ? drawkit::tfmSet(m_ps, which, mode, m) : DKERR_NOTINIT;
}

int CDKBASE::TfmSetPage(DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, int stretch) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    int hooked;
    if (drawkit::callHook<DKINFUNC_TFMSETPAGE>(m_ps, hooked, x1, y1, x2, y2, stretch)) {
        return hooked;
    }
    return drawkit::setPageWindow(m_ps, x1, y1, x2, y2, stretch);
}

void CDKBASE::ExtentQueryClip(tagWDKRECT* rect) {
    Guard guard(m_lock);
    if (!rect) return;
    if (m_valid != DKOK) {
        *rect = {0, 0, 0, 0};
        return;
    }
    // The device may supply its own clip extent; an answer of 0 means it filled the rectangle.
    // Otherwise the stored one is used.
    if (m_ps->dev.clip_extent && m_ps->dev.clip_extent(m_ps, rect) == 0) return;
    *rect = m_ps->tfm->clip_extent;
}

void CDKBASE::ExtentQueryDevice(tagWDKRECT* rect) {
    Guard guard(m_lock);
    if (rect) *rect = m_valid == DKOK ? m_ps->tfm->device_extent : tagWDKRECT{0, 0, 0, 0};
}

void CDKBASE::ExtentQueryPage(tagWDKRECT* rect) {
    Guard guard(m_lock);
    if (rect) *rect = m_valid == DKOK ? m_ps->tfm->page_extent : tagWDKRECT{0, 0, 0, 0};
}

int CDKBASE::ExtentSetDevice(unsigned char kind, const tagWDKRECT* rect) {
    Guard guard(m_lock);
    return m_valid == DKOK ? drawkit::extentSetDevice(m_ps, kind, rect) : DKERR_NOTINIT;
}

int CDKBASE::ExtentSetPage(const tagWDKRECT* rect) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    // With other units the page extent is derived from the device, and the next rebuild would
    // overwrite a value set here.
    if (m_ps->tfm->page_units != 2) return DKERR_DEPTH;
    if (!rect) return DKERR_BADARG;
    if (rect->xmin > rect->xmax || rect->ymin > rect->ymax) return DKERR_BADARG;
    m_ps->tfm->page_extent = *rect;
    return drawkit::tfmRebuildExtentToDevice(m_ps);
}

// Stores the values without touching the matrices; they enter the mapping at the next
// tfmRebuildExtentToDevice.
void CDKBASE::OffsetSet(DKLONG x, DKLONG y) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return;
    m_ps->offset_x = x;
    m_ps->offset_y = y;
}

void CDKBASE::OffsetQuery(DKLONG* x, DKLONG* y) {
    Guard guard(m_lock);
    bool valid = m_valid == DKOK;
    if (x) *x = valid ? m_ps->offset_x : 0;
    if (y) *y = valid ? m_ps->offset_y : 0;
}

// Works on a context that is not yet valid, so association builds the matrices with it. The two
// bits are read in tfmRebuildExtentToDevice.
void CDKBASE::PageSetOrientation(unsigned char orientation) {
    Guard guard(m_lock);
    if (m_ps && m_valid != DKOK && orientation <= 3) m_ps->tfm->page_orientation = orientation;
}

void CDKBASE::PageSetUnits(unsigned char units) {
    Guard guard(m_lock);
    if (m_ps && m_valid != DKOK && units <= 2) m_ps->tfm->page_units = units;
}

int CDKBASE::ViewPortSet(unsigned char index, int enable, const tagWDKRECT* rect) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    int hooked;
    if (drawkit::callHook<DKINFUNC_VIEW_PORT_SET>(m_ps, hooked, index, enable, rect)) {
        return hooked;
    }
    if (index > 2) return DKERR_BADARG;
    DKTRANSFORM* t = m_ps->tfm;
    if (enable) {
        // The rectangle is required for enabling alone; switching a viewport off keeps the stored
        // one.
        if (!rect) return DKERR_BADARG;
        t->viewports[index] = *rect;
        t->viewport_off &= static_cast<std::uint16_t>(~(1u << index));
    } else {
        t->viewport_off |= static_cast<std::uint16_t>(1u << index);
    }
    return drawkit::tfmRebuildClipExtent(m_ps);
}

void CDKBASE::ViewPortQuery(unsigned char index, int* enabled, tagWDKRECT* rect) {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        if (enabled) *enabled = 0;
        if (rect) *rect = {0, 0, 0, 0};
        return;
    }
    if (index != 1 && index != 2) index = 0;
    const DKTRANSFORM* t = m_ps->tfm;
    bool on = !(t->viewport_off & (1u << index));
    if (enabled) *enabled = on;
    // A viewport that is off reports an open-ended rectangle instead of the one it last stored.
    if (rect) *rect = on ? t->viewports[index] : tagWDKRECT{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
}

void CDKBASE::PointsTransform(tagWTFMPOINT* points, DKULONG count, int translate) {
    Guard guard(m_lock);
    if (m_valid == DKOK) drawkit::pointsToDevice(m_ps, points, count, translate);
}

void CDKBASE::PointsInvTransform(tagWTFMPOINT* points, DKULONG count, int translate) {
    Guard guard(m_lock);
    if (m_valid != DKOK || (m_ps->flags & DKF_DEVICECOORDS)) return;
    m_ps->tfm->inverse.TransformPoints(points, count, points, translate);
}

int CDKBASE::PointsConvert(unsigned char from, unsigned char to, const tagWTFMPOINT* src,
                           DKULONG count, tagWTFMPOINT* dst, int translate) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    // Spaces run from 0 (world) through 1 (page) and 2 (page extent) to 3 (device), and each step
    // matrix leads to the next. Out-of-range values mean device for the source and world for the
    // target.
    if (from > 3) from = 3;
    if (to > 3) to = 0;
    if (from == to) return 0;
    const DKTRANSFORM* t = m_ps->tfm;
    unsigned char lo = std::min(from, to), hi = std::max(from, to);
    // The forward product from space lo to space hi.
    const CTFMMATRIX* steps[3] = {&t->world, &t->page, &t->extent_to_device};
    // Builds the product upwards whichever way the caller converts. From 3 to 1, lo is 1 and hi is
    // 3, so page and extent_to_device are joined here and inverted below.
    CTFMMATRIX forward = *steps[lo];
    for (unsigned char s = lo + 1; s < hi; ++s) {
        CTFMMATRIX next;
        next.Concat(&forward, steps[s]);
        forward = next;
    }
    if (lo == 0 && hi == 3) forward = t->composite;
    CTFMMATRIX m = forward;
    if (from > to) {
        // The full way back has its inverse stored already. A partial one is inverted here, and a
        // singular product returns its code before dst is written.
        if (from == 3 && to == 0) {
            m = t->inverse;
        } else {
            int result = m.Invert(&forward);
            if (result != 0) return result;
        }
    }
    m.TransformPoints(src, count, dst, translate);
    return 0;
}

void CDKBASE::ScalarToDevice(DKLONG length, DKLONG* x, DKLONG* y) {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        if (x) *x = 0;
        if (y) *y = 0;
        return;
    }
    drawkit::scalarToDevice(m_ps, length, x, y);
}
