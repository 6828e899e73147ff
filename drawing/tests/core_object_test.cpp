// The drawing object: life cycle, flags, hooks, the abort callback and the state stacks.
#include <gtest/gtest.h>

#include <cstring>

#include "core/alloc.h"
#include "core_support.h"
#include "drawkit/memory.h"

using drawkit_test::TestRaster;

namespace {

// Counts the calls of moveHook. It is global because a hook is a plain function, so a test must
// reset it before counting.
int g_hook_calls = 0;

// Answers 77, which the library's MoveTo does not return in these tests, and leaves the position
// alone. The caller can thus tell from both which code ran.
int moveHook(DKPS*, DKLONG, DKLONG) {
    ++g_hook_calls;
    return 77;
}

// The different answer would reveal that a replaced hook is still installed.
int otherMoveHook(DKPS*, DKLONG, DKLONG) { return 55; }

// A hook that calls back into its own object, asking for the library's own MoveTo.
int reentrantMoveHook(DKPS* ps, DKLONG x, DKLONG y) {
    // The context hands back the object as an untyped CDKBASE pointer, so the cast must name that
    // same class.
    auto* object = static_cast<CDKBASE*>(dkQueryClassPtr(ps));
    // Without this flag MoveTo would call this hook again and recurse without end.
    object->FlagsSet(1, DKF_NOHOOKS);
    // The shift by one leaves a trace in the position that the test can find afterwards.
    int result = object->MoveTo(x + 1, y + 1);
    // The flag lives in the object, so it must be cleared here or later calls from outside would
    // bypass the hook too.
    object->FlagsSet(0, DKF_NOHOOKS);
    return result;
}

// Claims success but leaves the stack as it is, so code that pops until the stack is empty makes
// no progress through it.
int popWithoutPopping(DKPS*) { return 0; }

// The parameter type admits only functions with the MoveTo signature. Hooks of another shape need
// their own cast.
void* fn(int (*f)(DKPS*, DKLONG, DKLONG)) { return reinterpret_cast<void*>(f); }

TEST(Object, UninitialisedObjectAnswersNotInitialised) {
    TestRaster raster(4, 4);
    EXPECT_EQ(raster.MoveTo(1, 1), DKERR_NOTINIT);
    EXPECT_EQ(raster.TfmPush(), DKERR_NOTINIT);
    // This query has no error code: it answers 2 here and 1 for the same argument after
    // Initialize.
    EXPECT_EQ(raster.LineQueryJoin(2), 2);
    // Starting at 9 shows that the query writes both outputs even without initialisation.
    unsigned char fill = 9, line = 9;
    raster.AttrsQueryCur(&fill, &line);
    EXPECT_EQ(fill, 0);
    EXPECT_EQ(line, 2);
    unsigned short dx = 1, dy = 1;
    raster.DpiQuery(&dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(raster.ColorQueryNumber(), 0u);
    EXPECT_EQ(raster.AppQueryAbortCall(), 0);
    ASSERT_EQ(raster.Initialize(), 1);
    // The same kind of call now gets past the initialisation check and reports the empty stack
    // instead.
    EXPECT_EQ(raster.TfmPop(), DKERR_STACKEMPTY);
    EXPECT_EQ(raster.AttrsPop(), DKERR_STACKEMPTY);
    EXPECT_EQ(raster.LineQueryJoin(2), 1);
}

TEST(Object, FlagsSeeOnlyThePublicBits) {
    TestRaster raster(4, 4);
    // FlagsSet returns the public flags as they were before the call. None of the bits in this
    // mask is public, so nothing is stored.
    EXPECT_EQ(raster.FlagsSet(1, 0x000FFFCF), 0u);  // before initialisation too
    EXPECT_EQ(raster.FlagsQuery(), 0u);
    ASSERT_EQ(raster.Initialize(), 1);
    EXPECT_EQ(raster.FlagsSet(1, 0x01000010), 0u);
    EXPECT_EQ(raster.FlagsQuery(), 0x01000010u);
    // Polyline capture is refused while a region is recorded: nothing changes at all.
    raster.ps()->flags |= DKF_RGNOPEN;
    // Neither of the two bits is stored, and the answer is still the unchanged previous value.
    EXPECT_EQ(raster.FlagsSet(1, 0x08000020), 0x01000010u);
    EXPECT_EQ(raster.FlagsQuery(), 0x01000010u);
    raster.ps()->flags &= ~DKF_RGNOPEN;
    // Clearing every bit reaches only the public ones: the internal DKF_ASSOCIATED must survive,
    // as checked below.
    EXPECT_EQ(raster.FlagsSet(0, 0xFFFFFFFF), 0x01000010u);
    EXPECT_EQ(raster.FlagsQuery(), 0u);
    EXPECT_EQ(raster.ps()->flags & DKF_ASSOCIATED, DKF_ASSOCIATED);
    // Returns the previous value, which is 0 on a new object.
    EXPECT_EQ(raster.SetClientData(5), 0u);
    EXPECT_EQ(raster.QueryClientData(), 5u);
}

TEST(Object, SetUpCallsActOnlyBeforeInitialisation) {
    TestRaster raster(10, 10, 300);
    // One zero is enough to drop the whole call, including the 600.
    raster.DpiSet(0, 600);  // zero: ignored
    raster.DpiSet(600, 300);
    raster.MaxSet(50, 50);  // refused on the memory raster
    ASSERT_EQ(raster.Initialize(), 1);
    unsigned short x, y;
    raster.DpiQuery(&x, &y);
    EXPECT_EQ(x, 600);
    EXPECT_EQ(y, 300);
    // The arithmetic is 300 / 48 = 6.25, which rounds to 6.
    EXPECT_EQ(raster.ps()->pen_unit, 6);  // 600 dpi corrected to 300 / 48, rounded
    raster.DpiSet(72, 72);
    raster.DpiQuery(&x, &y);
    EXPECT_EQ(x, 600);
    DKLONG mx, my;
    raster.MaxQuery(&mx, &my);
    // The limit is the width less one, 10 - 1 = 9, so the 50 passed to MaxSet had no effect.
    EXPECT_EQ(mx, 9);
    // DisplayChange changes resolution, pen unit and page extent.
    EXPECT_EQ(raster.DisplayChange(1200, 1200, 9, 9), 0);
    // 1200 / 48 is exactly 25.
    EXPECT_EQ(raster.ps()->pen_unit, 25);
    tagWDKRECT page;
    raster.ExtentQueryPage(&page);
    // At 1200 dpi one pixel is one page unit of 1/1200 inch, so the page ends at the same 9 as the
    // device.
    EXPECT_EQ(page.xmax, 9);
    raster.BmColorEnhanceSet(2);
    // A setting of 2 reads back as 0, whereas 3 below reads back unchanged.
    EXPECT_EQ(raster.BmColorEnhanceQuery(), 0);
    raster.BmColorEnhanceSet(3);
    EXPECT_EQ(raster.BmColorEnhanceQuery(), 3);
}

TEST(Object, ColourEnhancementReadsBackBeforeInitialisation) {
    TestRaster raster(4, 4);
    EXPECT_EQ(raster.BmColorEnhanceQuery(), 4);  // the memory raster's own default
    // Set before Initialize, the value must not be overwritten by the defaults when the object is
    // initialised.
    raster.BmColorEnhanceSet(3);
    EXPECT_EQ(raster.BmColorEnhanceQuery(), 3);
    ASSERT_EQ(raster.Initialize(), 1);
    EXPECT_EQ(raster.BmColorEnhanceQuery(), 3);
}

TEST(Hooks, InstallReplaceBypassAndRemove) {
    TestRaster raster(8, 8);
    void* functions[4] = {fn(moveHook), fn(moveHook), fn(moveHook), fn(otherMoveHook)};
    // Each id belongs to the function at the same index. The first two ids have no slot and must
    // be skipped without stopping the rest.
    unsigned short ids[4] = {0, 58, DKINFUNC_RESERVED, DKINFUNC_MOVETO};
    raster._InFuncsSet(functions, ids, 4);  // before Initialize
    DKPS* ps = raster.ps();
    int installed = 0;
    // Adds one for each slot that is not null.
    for (void* slot : ps->hooks) installed += slot != nullptr;
    EXPECT_EQ(installed, 2);  // ids 0 and 58 ignored; 39 stored
    EXPECT_EQ(ps->hooks[dkHookSlot(DKINFUNC_RESERVED)], fn(moveHook));
    ASSERT_EQ(raster.Initialize(), 1);  // association runs the library's own code
    // A later entry for the same id replaces the earlier one.
    void* replace[1] = {fn(moveHook)};
    unsigned short move_id[1] = {DKINFUNC_MOVETO};
    // Only the slot named here changes. The answer 77 instead of 55 further down proves the
    // replacement.
    raster._InFuncsSet(replace, move_id, 1);
    g_hook_calls = 0;
    // The two points start out different, so a query that wrote nothing would fail the comparison
    // below.
    tagWTFMPOINT before{-1, -1}, after{-2, -2};
    raster.PositionQuery(&before);
    // The caller receives the hook's own answer, and the library's MoveTo does not run, so the
    // position stays put.
    EXPECT_EQ(raster.MoveTo(3, 4), 77);
    raster.PositionQuery(&after);
    EXPECT_EQ(g_hook_calls, 1);
    EXPECT_EQ(after.x, before.x);
    // Bypassed: the library's own MoveTo runs.
    raster.FlagsSet(1, DKF_NOHOOKS);
    // The answer 0 and the count still at 1 show that the hook was skipped, not removed. It
    // answers again once the flag is cleared.
    EXPECT_EQ(raster.MoveTo(3, 4), 0);
    raster.FlagsSet(0, DKF_NOHOOKS);
    EXPECT_EQ(g_hook_calls, 1);
    EXPECT_EQ(raster.MoveTo(1, 1), 77);
    // A hook that calls back into its own object.
    void* reentrant[1] = {fn(reentrantMoveHook)};
    raster._InFuncsSet(reentrant, move_id, 1);
    // The 0 comes from the inner MoveTo, passed on by the hook. The position becomes 11,21 because
    // the hook adds one to each coordinate.
    EXPECT_EQ(raster.MoveTo(10, 20), 0);
    raster.PositionQuery(&after);
    EXPECT_EQ(after.x, 11);
    EXPECT_EQ(after.y, 21);
    // A null function removes the hook.
    void* none[1] = {nullptr};
    raster._InFuncsSet(none, move_id, 1);
    EXPECT_EQ(raster.MoveTo(2, 2), 0);
}

TEST(Hooks, DestructionBypassesAPopHookThatNeverPops) {
    // Created on the heap so that the test decides when the destructor runs.
    auto* raster = new TestRaster(8, 8);
    ASSERT_EQ(raster->Initialize(), 1);
    // One level on each stack gives the destructor something to release. The pushes must come
    // before the hooks are installed.
    ASSERT_EQ(raster->AttrsPush(), 0);
    ASSERT_EQ(raster->TfmPush(), 0);
    void* functions[2] = {reinterpret_cast<void*>(popWithoutPopping),
                          reinterpret_cast<void*>(popWithoutPopping)};
    unsigned short ids[2] = {DKINFUNC_ATTRSPOP, DKINFUNC_TFMPOP};
    raster->_InFuncsSet(functions, ids, 2);
    EXPECT_EQ(raster->AttrsPop(), 0);  // the hook answers without popping
    // The destructor must not pop through the hooks, since their answer of 0 would look like
    // success for ever.
    delete raster;                     // must end, and free the pushed levels (ASan)
}

int g_abort_answer = 0;
// Remembers what the callback received. Null means it has not run, which the first check in the
// test depends on.
void* g_abort_object = nullptr;
int abortCallback(void* object) {
    g_abort_object = object;
    return g_abort_answer;
}

TEST(Hooks, AbortCallback) {
    TestRaster raster(4, 4);
    raster.AppQueryAbortSetFunc(abortCallback);  // accepted before initialisation
    // The callback is stored but not called before initialisation, so the answer is the default 0
    // and the recorded object stays null.
    EXPECT_EQ(raster.AppQueryAbortCall(), 0);
    EXPECT_EQ(g_abort_object, nullptr);
    ASSERT_EQ(raster.Initialize(), 1);
    g_abort_answer = 1;
    EXPECT_EQ(raster.AppQueryAbortCall(), 1);
    // The callback gets the CDKBASE pointer, so the expected address is converted to that type
    // before comparing.
    EXPECT_EQ(g_abort_object, static_cast<CDKBASE*>(&raster));
    raster.AppQueryAbortSetFunc(nullptr);
    EXPECT_EQ(raster.AppQueryAbortCall(), 0);
    EXPECT_EQ(dkQueryClassPtr(raster.ps()), static_cast<void*>(static_cast<CDKBASE*>(&raster)));
}

TEST(Stacks, PushChangePopLeavesTheObjectAsItWas) {
    TestRaster raster(16, 16, 300, 1);
    ASSERT_EQ(raster.Initialize(), 1);
    DKPS* ps = raster.ps();
    const unsigned char pattern[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The base level gets a pattern and dashes before the push, so there is already content that
    // the changes below could damage.
    ASSERT_EQ(raster.PatternSet(pattern, 8, 8, 0, 0, 0), 0);
    const unsigned short dashes[2] = {10, 5};
    ASSERT_EQ(raster.LineSetStyle(dashes, 2, 0, 0, 2), 0);
    DKATTRS attrs_before;
    // A copy of the raw bytes, pointers included. The later comparison therefore also demands that
    // the base level still refers to the same memory as before.
    std::memcpy(static_cast<void*>(&attrs_before), &ps->base_attrs, sizeof attrs_before);
    DKTRANSFORM tfm_before = ps->base_tfm;
    // Repeating the cycle shows anything that one round leaves behind for the next.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(raster.TfmPush(), 0);
        ASSERT_EQ(raster.AttrsPush(), 0);
        const unsigned char other[8] = {8, 7, 6, 5, 4, 3, 2, 1};
        ASSERT_EQ(raster.PatternSet(other, 8, 8, 0, 0, 0), 0);
        ASSERT_EQ(raster.PatternSet(other, 8, 8, 0, 0, 2), 0);
        const unsigned short more[4] = {1, 2, 3, 4};
        ASSERT_EQ(raster.LineSetStyle(more, 4, 0, 0, 3), 0);
        const tagWTFMPOINT pen[3] = {{0, 0}, {5, 0}, {0, 5}};
        ASSERT_EQ(raster.PenSetShape(5, pen, 3, 2), 0);
        const unsigned char entries[8] = {1, 2, 3, 200, 4, 5, 6, 0};
        ASSERT_EQ(raster.ColorSetPalette(10, entries, 2), 0);
        unsigned char map[256];
        for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>(255 - i);
        ASSERT_EQ(raster.ColorSetDIX(map, nullptr, nullptr, 0), 0);
        // Moves the current fill away from entry 0, so the final check on fill_slot tests a real
        // change back.
        raster.AttrsSetCur(1, 3);
        ASSERT_EQ(raster.ColorSetRgbt(9, 9, 9, 0, 1, 1, 0), 0);
        ASSERT_EQ(raster.TfmRotateAngle(0, 1, 45.0f), 0);
        ASSERT_EQ(raster.AttrsPop(), 0);
        ASSERT_EQ(raster.TfmPop(), 0);
        EXPECT_EQ(std::memcmp(&attrs_before, &ps->base_attrs, sizeof attrs_before), 0);
        EXPECT_EQ(std::memcmp(&tfm_before, &ps->base_tfm, sizeof tfm_before), 0);
        // Both pointers must lead back into the base level, because the level they referred to
        // during the round has been popped.
        EXPECT_EQ(ps->attrs, &ps->base_attrs);
        EXPECT_EQ(ps->fill_slot, &ps->base_attrs.colours[0]);
    }
}

TEST(Stacks, AttrsPushUndoneWhenMemoryRunsOut) {
    TestRaster raster(8, 8);
    ASSERT_EQ(raster.Initialize(), 1);
    const unsigned char pattern[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(raster.PatternSet(pattern, 8, 8, 0, 0, 0), 0);
    const unsigned short dashes[2] = {10, 5};
    ASSERT_EQ(raster.LineSetStyle(dashes, 2, 0, 0, 2), 0);
    DKPS* ps = raster.ps();
    // The argument is the number of the allocation that fails. With a pattern and dashes to carry
    // over, the push is made to fail at its first, second and third allocation.
    for (std::uint32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        drawkit::allocFailAfter(n);
        EXPECT_EQ(raster.AttrsPush(), DKERR_NOMEMORY);
        // Zero switches the failure off, so that the checks and the next round run with normal
        // memory.
        drawkit::allocFailAfter(0);
        // A half-finished push must not stay current: the base level is in force again and still
        // has its pattern.
        EXPECT_EQ(ps->attrs, &ps->base_attrs);
        EXPECT_EQ(raster.PatternQueryIs(0), 1);
    }
    drawkit::allocFailAfter(1);
    EXPECT_EQ(raster.TfmPush(), DKERR_NOMEMORY);
    drawkit::allocFailAfter(0);
    // The empty stack proves that the failed push left no level behind.
    EXPECT_EQ(raster.TfmPop(), DKERR_STACKEMPTY);
}

TEST(Object, ContextCreationFailureLeavesAnObjectThatAnswersNotInitialised) {
    // Must be set before the constructor, because that is where the context is created.
    drawkit::allocFailAfter(1);
    TestRaster raster(8, 8);
    // Switched off before Initialize, so its answer of 0 comes from the missing context and not
    // from another failed allocation.
    drawkit::allocFailAfter(0);
    EXPECT_EQ(raster.Initialize(), 0);
    EXPECT_EQ(raster.MoveTo(0, 0), DKERR_NOTINIT);
    EXPECT_EQ(raster.FlagsSet(1, 0x10), 0u);
}

TEST(Object, DestructionFreesEverythingTheSetsOwn) {
    // Leaks show under the sanitizer build.
    auto* raster = new TestRaster(8, 8, 300, 1);
    ASSERT_EQ(raster->Initialize(), 1);
    unsigned char map[256];
    for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>(i / 2);
    ASSERT_EQ(raster->ColorSetDDX(map, map, map, nullptr, 0), 0);
    ASSERT_EQ(raster->ColorSetDIX(map, nullptr, nullptr, 0), 0);
    const unsigned char entries[4] = {1, 2, 3, 0};
    ASSERT_EQ(raster->ColorSetPalette(5, entries, 1), 0);
    const unsigned char bits[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(raster->PatternSet(bits, 8, 8, 0, 0, 3), 0);
    const tagWTFMPOINT pen[3] = {{0, 0}, {5, 0}, {0, 5}};
    ASSERT_EQ(raster->PenSetShape(5, pen, 3, 3), 0);
    // Pushed after the sets above are filled, so levels exist on both stacks while the base level
    // owns data.
    ASSERT_EQ(raster->AttrsPush(), 0);
    ASSERT_EQ(raster->TfmPush(), 0);
    // Changing pens after the push makes the current level differ from the saved one, so the
    // destructor has separate data to free in each.
    ASSERT_EQ(raster->PenSetShape(4, nullptr, 0, 2), 0);
    ASSERT_EQ(raster->PenSetSize(20, 20, 2), 0);
    // Deleted without popping: the destructor itself has to release the pushed levels and the base
    // sets.
    delete raster;
}

}  // namespace
