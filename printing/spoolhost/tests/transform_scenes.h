#pragma once
// A page drawn the same way on every vector output, for the tests of transforms taken back.
#include "drawkit/base.h"

namespace spoolhost_test {

// A red square at (1200, 1200), then under a pushed transform scaled by `scale` a green speck
// of the square (3600, 3600)-(4800, 4800) (with `viewport`, a viewport over that square, and the
// transform set back before the square is drawn again), and after the pop two blue squares at
// (3600, 1200) and (1200, 6000). All in 1/1200 inch, each square 1200 units wide: the page must
// show the red and the blue ones where they were put, and no green one.
inline void drawAfterATinyTransform(CDKBASE& d, float scale, bool viewport) {
    const tagWDKRECT square{3600, 3600, 4800, 4800};
    d.ColorSetRgbt(255, 0, 0, 0, 1, DKSLOT_FILL, 0);
    d.RectSqr(DKPRIM_FILL, 1200, 1200, 2400, 2400);
    CTFMMATRIX before{};
    d.TfmQuery(1, &before);
    d.TfmPush();
    d.TfmScale(1, 0, scale, scale);
    if (viewport) d.ViewPortSet(0, 1, &square);
    d.ColorSetRgbt(0, 160, 0, 0, 1, DKSLOT_FILL, 0);
    d.RectSqr(DKPRIM_FILL, square.xmin, square.ymin, square.xmax, square.ymax);  // a speck
    if (viewport) {
        d.TfmSet(1, 2, &before);
        d.RectSqr(DKPRIM_FILL, square.xmin, square.ymin, square.xmax, square.ymax);
    }
    d.TfmPop();
    d.ColorSetRgbt(0, 0, 255, 0, 1, DKSLOT_FILL, 0);
    d.RectSqr(DKPRIM_FILL, 3600, 1200, 4800, 2400);
    d.RectSqr(DKPRIM_FILL, 1200, 6000, 2400, 7200);
}

}  // namespace spoolhost_test
