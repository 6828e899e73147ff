/*
 * Checks the transform helpers and the two graphics interfaces: one whose hooks report drawing to
 * a recording publisher, and one that draws straight onto a printer DC. The helper tests run
 * tables of matrices through comparison and inversion, and another walks the saved-transform
 * stack. The device tests build an interface on a fixture's engine, initialise it or set it up,
 * then look at its context, the publisher's recorded calls or the pixels on the DC. Where a DC is
 * bound, the interface lives in an inner scope, so that it is gone before the DC is deleted.
 */
#include "device/graphics_interface.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recording_publisher.h"

namespace {

using spoolhost::CGraphicsInterface;
using spoolhost::CPrinterGraphicsInterface;
using spoolhost::GraphicsDevice;
using spoolhost::identityTransform;
using spoolhost::roundedInverse;
using spoolhost::transformsEqual;
using spoolhost_test::EngineFixture;
using spoolhost_test::HookedDevice;

// The flags are stored as given and not worked out from the numbers, so a case can pair identity
// flags with numbers that are no identity. Members not set here stay zero through the empty
// braces.
CTFMMATRIX matrix(DKULONG flags, float a, float d, double tx, double ty) {
    CTFMMATRIX m{};
    m.flags = flags;
    m.a = a;
    m.d = d;
    m.tx = tx;
    m.ty = ty;
    return m;
}

TEST(TransformsEqual, FlagsFirstThenTheLinearPartThenTheTranslation) {
    struct Case {
        const char* name;
        CTFMMATRIX first;
        CTFMMATRIX second;
        bool equal;
    };
    // The flags decide which numbers count: with 7 on both sides none do, with 6 the translation
    // is skipped, so 3 against 8 still compares equal, and with 4 a move of 3 against 3.5 is a
    // difference.
    const Case cases[] = {
        {"identity flags win over the numbers", matrix(7, 1, 1, 0, 0), matrix(7, 5, 5, 9, 9), true},
        {"different flags", matrix(4, 1, 1, 0, 0), matrix(6, 1, 1, 0, 0), false},
        {"scales within 1e-6", matrix(4, 2, 2, 3, 3), matrix(4, 2.0000001f, 2, 3, 3), true},
        {"scales apart", matrix(4, 2, 2, 3, 3), matrix(4, 2.001f, 2, 3, 3), false},
        {"translations apart", matrix(4, 2, 2, 3, 3), matrix(4, 2, 2, 3.5, 3), false},
        {"no translation: translations ignored", matrix(6, 2, 2, 3, 3), matrix(6, 2, 2, 8, 8),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(transformsEqual(c.first, c.second), c.equal);
    }
}

// What a publisher puts into effect it takes back by the inverse, to a float's precision: also of
// a transform too small for the drawing library's inversion, which answers the identity below a
// determinant of 1e-6.
TEST(RoundedInverse, TakesBackEveryTransformThatHasAnArea) {
    struct Case {
        const char* name;
        CTFMMATRIX m;
        std::optional<CTFMMATRIX> inverse;
    };
    // The inverse of x * a + tx has scale 1/a and translation -tx/a. With a = 2^-66 and a move of
    // (3, -4) that gives 2^66 and (-3 * 2^66, 4 * 2^66), still within a float. The inverse of
    // 1e-39 would be 1e39, past the largest float of about 3.4e38, so no inverse is returned.
    const Case cases[] = {
        {"identity", identityTransform(), identityTransform()},
        {"scale of 1/2048", matrix(6, 1.0f / 2048, 1.0f / 2048, 0, 0), matrix(6, 2048, 2048, 0, 0)},
        // A third is no float: the inverse is its nearest, within 1e-6 of it.
        {"scale of 3", matrix(6, 3, 3, 0, 0), matrix(6, 1.0f / 3, 1.0f / 3, 0, 0)},
        {"scale of 2^-66 (about 1e-20), moved", matrix(4, 0x1p-66f, 0x1p-66f, 3, -4),
         matrix(4, 0x1p66f, 0x1p66f, -0x3p66, 0x4p66)},
        {"no area", matrix(6, 0, 2, 0, 0), std::nullopt},
        {"inverse past a float", matrix(6, 1e-39f, 1e-39f, 0, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CTFMMATRIX> inverse = roundedInverse(c.m);
        // This must stop the test on a mismatch: the comparison below dereferences the expected
        // inverse after testing only the computed one.
        ASSERT_EQ(inverse.has_value(), c.inverse.has_value());
        if (inverse) {
            EXPECT_TRUE(transformsEqual(*inverse, *c.inverse));
        }
    }
    CTFMMATRIX library{};
    // Index 1 is the 1/2048 row, so a row put before it would change what is checked here. Its
    // determinant is 2^-22, about 2.4e-7 and so below 1e-6: the library reports success yet leaves
    // the identity.
    EXPECT_NE(library.Invert(&cases[1].m), 0);
    EXPECT_TRUE(transformsEqual(library, identityTransform()));
}

// GetSavedTransform answers 0 while the current level is the identity, and PopSavedTransform
// answers true when the level it returns to is. The first push keeps an identity level and the
// second keeps the scaled one, so the pops answer false, then true.
TEST(SavedTransform, FollowsTheStackAndPoppingBackToIdentityInvalidatesIt) {
    HookedDevice hooked;
    CGraphicsInterface& device = *hooked.device;
    CTFMMATRIX out{};
    EXPECT_EQ(device.GetSavedTransform(&out), 0);

    device.PushSavedTransform();  // nothing saved: an identity level
    const CTFMMATRIX scaled = matrix(4, 2, 3, 10, 20);
    device.SetSavedTransform(scaled);
    ASSERT_EQ(device.GetSavedTransform(&out), 1);
    EXPECT_TRUE(transformsEqual(out, scaled));

    device.PushSavedTransform();
    // Replaces the current level only; the scaled matrix pushed just before must come back
    // unchanged from the pop.
    device.SetSavedTransform(matrix(4, 5, 5, 0, 0));
    EXPECT_FALSE(device.PopSavedTransform());
    ASSERT_EQ(device.GetSavedTransform(&out), 1);
    EXPECT_TRUE(transformsEqual(out, scaled));

    EXPECT_TRUE(device.PopSavedTransform());
    EXPECT_EQ(device.GetSavedTransform(&out), 0);
    // Popping an empty stack leaves things as they are.
    EXPECT_TRUE(device.PopSavedTransform());
    EXPECT_EQ(device.GetSavedTransform(&out), 0);
}

TEST(GraphicsInterface, QueryTypeAndTheContextsDeviceType) {
    HookedDevice hooked;
    EXPECT_EQ(hooked.device->QueryType(), spoolhost::kDeviceKindPostScript);
    // Initialising without a DC succeeds and does not prevent the full initialisation that
    // follows.
    EXPECT_EQ(hooked.device->Initialize(nullptr, 0, 0), 1);  // no DC: hooks only
    ASSERT_TRUE(hooked.initialize());
    EXPECT_EQ(hooked.device->context()->device_type, spoolhost::kDeviceKindPostScript);
    EXPECT_EQ(hooked.device->Publisher(), &hooked.publisher);
}

TEST(GraphicsInterface, EachDevicesHooksDriveItsOwnPublisher) {
    // A device made later, or one without a publisher, takes nothing from an earlier one.
    HookedDevice first;
    HookedDevice second;
    ASSERT_TRUE(first.initialize());
    ASSERT_TRUE(second.initialize());
    EngineFixture fixture;
    // Constructed only after both hooked devices are initialised: if hooks or publisher were
    // shared between devices, this one would disturb them and the MoveTo below would not reach the
    // first publisher.
    CPrinterGraphicsInterface raster(fixture.engine);
    first.device->MoveTo(10, 20);
    // The transform reaches the publisher ahead of the first drawing call, hence two records for
    // one MoveTo.
    EXPECT_EQ(first.publisher.calls, (std::vector<std::string>{"Transform", "MoveTo 10 20"}));
    EXPECT_TRUE(second.publisher.calls.empty());
    second.device->MoveTo(30, 40);
    EXPECT_EQ(second.publisher.calls, (std::vector<std::string>{"Transform", "MoveTo 30 40"}));
    EXPECT_EQ(first.publisher.calls.size(), 2u);
}

TEST(PrinterGraphicsInterface, DrawsOnTheDcWithoutHooks) {
    EngineFixture fixture;
    // A value other than zero, so that the zero read after construction shows that the constructor
    // resets the offset.
    fixture.engine.drawingState.physicalOffsetX = 7;
    HDC dc = platform::gdi::createDeviceDC(platform::gdi::colourPrinter24());
    {
        CPrinterGraphicsInterface device(fixture.engine);
        EXPECT_EQ(fixture.engine.drawingState.physicalOffsetX, 0);
        EXPECT_EQ(device.QueryType(), spoolhost::kDeviceKindPrinter);
        EXPECT_EQ(device.Publisher(), nullptr);
        EXPECT_EQ(device.Initialize(nullptr, 0, 0), 1);
        ASSERT_EQ(device.Initialize(dc, 0, 0), 1);
        for (void* hook : device.context()->hooks) EXPECT_EQ(hook, nullptr);
        device.ColorSetRgbt(0, 0, 0, 0, 1, DKSLOT_FILL, 0);
        EXPECT_EQ(device.RectSqr(0x2000, 0, 0, 600, 600), 0);  // a filled square, drawn
    }
    const auto image = platform::gdi::surfaceImage(dc);
    int inked = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) inked += image.at(x, y) != RGB(255, 255, 255);
    // 600 units of 1/1200 inch from the page's lower left corner, at 300 dpi: 151 pixels a side.
    EXPECT_EQ(inked, 151 * 151);
    // The count alone would accept a square anywhere on the page. Image rows run downwards, so
    // this pixel, ten from the left and ten up from the bottom edge, ties the square to the lower
    // left corner.
    EXPECT_NE(image.at(10, image.height - 10), RGB(255, 255, 255));
    DeleteDC(dc);
}

void layoutKind(spoolhost::CSpoolHostSettings& settings, int kind) {
    spoolhost::PrintSettingsBlock block;
    block.setValue(spoolhost::PrintSettingsBlock::kLayoutKind, static_cast<DWORD>(kind));
    settings.SetPrintSettings(block);
}

// The library turns the method into its own choice when the DC is bound, so the method is
// looked at on an interface set up without a DC; the flags are compared with a set-up without
// options.
TEST(PrinterGraphicsInterface, SetUpChoosesTheGradientMethodAndFlags) {
    struct Case {
        const char* name;
        int layout_kind;
        DKULONG option_a;
        DKULONG option_b;
        int colour_mode;
        int method;  // -1: the library's default stays
        DKULONG flags;
    };
    // An imposed layout takes precedence: kinds 2 and 3 give method 2, even with library gradients
    // asked for. On plain pages that option leaves the method alone, and otherwise it becomes 255.
    // The no-enhancement option adds its flags only in colour mode 0.
    const Case cases[] = {
        {"plain pages", 0, 0, 0, 1, 255, 0},
        {"imposed pages", 2, 0, 0, 1, 2, 0},
        {"imposed pages, library gradients", 3, 0, spoolhost::kOptionBLibraryGradients, 1, 2, 0},
        {"library gradients", 0, 0, spoolhost::kOptionBLibraryGradients, 1, -1, 0},
        {"caller flag", 0, spoolhost::kOptionACallerFlag, 0, 1, 255, DKF_CALLER},
        {"no enhancement in grey", 0, spoolhost::kOptionANoEnhance, 0, 0, 255,
         DKF_NOENHANCE | DKF_DEVSTRETCH},
        {"no enhancement ignored in colour", 0, spoolhost::kOptionANoEnhance, 0, 1, 255, 0},
    };
    const auto settingsFor = [](spoolhost::CSpoolHostSettings& job, const Case& c) {
        job.deviceOptionsA = c.option_a;
        job.deviceOptionsB = c.option_b;
    };
    // Returns the flags of an interface set up on a real DC; a null case means a job with no
    // options or layout applied.
    const auto flagsAfterSetUp = [&](const Case* c, int colour_mode) {
        EngineFixture fixture;
        if (c != nullptr) {
            settingsFor(fixture.job, *c);
            layoutKind(fixture.engine.engineSettings, c->layout_kind);
        }
        HDC dc = platform::gdi::createDeviceDC(platform::gdi::colourPrinter24());
        DKULONG flags = 0;
        {
            CPrinterGraphicsInterface device(fixture.engine);
            // A fatal assertion cannot be used here, since it returns without a value and this
            // lambda returns the flags.
            EXPECT_EQ(device.SetUp(GraphicsDevice{dc, -1, 0}, colour_mode), 1);
            flags = device.FlagsQuery();
        }
        DeleteDC(dc);
        return flags;
    };
    const DKULONG plain = flagsAfterSetUp(nullptr, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture fixture;
        settingsFor(fixture.job, c);
        layoutKind(fixture.engine.engineSettings, c.layout_kind);
        CPrinterGraphicsInterface unbound(fixture.engine);
        // Read before SetUp, because rows with method -1 expect exactly this value afterwards.
        const int before = unbound.context()->gradient_method;
        // Switched on beforehand so that the zero checked below can only come from SetUp clearing
        // it.
        unbound.setViewportClipActive(1);
        ASSERT_EQ(unbound.SetUp(GraphicsDevice{}, c.colour_mode), 1);
        EXPECT_EQ(unbound.context()->gradient_method, c.method < 0 ? before : c.method);
        EXPECT_EQ(unbound.viewportClipActive(), 0);

        // Adding the plain bits to both sides hides any difference in them. What remains must
        // match exactly: a flag missing from the case fails, and so does an unexpected extra one.
        EXPECT_EQ(flagsAfterSetUp(&c, c.colour_mode) | plain, plain | c.flags);
    }
}

}  // namespace

namespace {

TEST(PrinterGraphicsInterface, TheAbortCallbackPumpsMessagesAndAnswersTheCancel) {
    EngineFixture fixture;
    int pumped = 0;
    // The cancel is raised inside the second pump, and that same call must already answer 1. This
    // holds only if the callback pumps messages before it reads the cancelled state; read first,
    // the answer would come one call late.
    fixture.services.onPump = [&] {
        if (++pumped == 2) fixture.engine.cancelled = 1;  // a cancel arrives with the messages
    };
    HDC dc = platform::gdi::createDeviceDC(platform::gdi::colourPrinter24());
    {
        CPrinterGraphicsInterface device(fixture.engine);
        ASSERT_EQ(device.SetUp(GraphicsDevice{dc, -1, 0}, 1), 1);
        EXPECT_EQ(device.AppQueryAbortCall(), 0);
        EXPECT_EQ(device.AppQueryAbortCall(), 1);
        EXPECT_EQ(pumped, 2);
    }
    DeleteDC(dc);
}

}  // namespace
