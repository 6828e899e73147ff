// Every public header compiles on its own and the records keep their layouts.
#include <gtest/gtest.h>

#include <cstddef>

#include "drawkit/base.h"
#include "drawkit/bitmap.h"
#include "drawkit/context.h"
#include "drawkit/devices.h"
#include "drawkit/geometry.h"
#include "drawkit/matrix.h"
#include "drawkit/memory.h"
#include "drawkit/records.h"
#include "drawkit/texture.h"
#include "drawkit/types.h"

TEST(CoreHeaders, RecordLayouts) {
    EXPECT_EQ(offsetof(CTFMMATRIX, d), 16u);
    EXPECT_EQ(offsetof(CTFMMATRIX, tx), 24u);
    EXPECT_EQ(sizeof(tagWDKRECT), 16u);
    EXPECT_EQ(DKOK, 0x4B4F4B44u);
    EXPECT_EQ(dkHookSlot(DKINFUNC_TEXTURECREATEANDSET), 41);
    EXPECT_EQ(dkHookSlot(DKINFUNC_PATTERNSET), 44);
}
