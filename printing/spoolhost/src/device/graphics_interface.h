#pragma once
// The job's drawing device: a printer device of the drawing library bound to the job's printer DC.
//
// For a raster printer the library draws on the DC itself (CPrinterGraphicsInterface). For vector
// output (PostScript, PDF) the interface installs output hooks before the library is
// initialised; the library then hands every figure, with its untransformed coordinates, and
// every clip to the hooks, which drive the current publisher. The interface also keeps the
// transform that the publisher last put into effect, with a stack that follows the library's
// transform stack, so that a publisher sends only changes.
#include <optional>
#include <vector>

#include "device/recorded_path.h"
#include "drawkit/windows.h"
#include "engine/print_settings_provider.h"

namespace spoolhost {

class CPublisher;

// Device kinds answered by QueryType.
inline constexpr unsigned char kDeviceKindPostScript = 7;
inline constexpr unsigned char kDeviceKindPdf = 10;
inline constexpr unsigned char kDeviceKindPrinter = 54;  // the library's GDI printer

// Device option bits that the set-up turns into drawing context flags or a gradient method.
inline constexpr DKULONG kOptionACallerFlag = 0x400000;   // sets DKF_CALLER
inline constexpr DKULONG kOptionANoEnhance = 0x1000000;   // sets DKF_NOENHANCE | DKF_DEVSTRETCH
inline constexpr DKULONG kOptionBLibraryGradients = 0x8;  // the library renders gradients
inline constexpr int kColourModeColour = 1;

// What the device set-up takes from the job's print device; the rest (DC, option bits,
// orientation and units codes, page layout kind) comes from the settings.
struct GraphicsDevice {
    HDC dc = nullptr;        // the job's printer DC
    int device_colours = 0;  // NUMCOLORS of the printer
    int pcl5_driver = 0;     // the printer device's PCL 5 driver flag
};

// Two transforms compare equal when their flags are equal and either both are the identity, or
// the linear parts differ by less than 1e-6 and either both lack a translation or the
// translations differ by less than 1e-6.
bool transformsEqual(const CTFMMATRIX& first, const CTFMMATRIX& second);
CTFMMATRIX identityTransform();
// The transform that undoes `m` as a publisher undoes what it put into effect, worked out in
// doubles and rounded to the record's floats: whatever its size, unlike the drawing library's
// inversion, which takes a determinant below 1e-6 for none and answers the identity. None when
// `m` has no inverse (it has no area) or when `m` or its inverse holds numbers past a transform
// record's range.
std::optional<CTFMMATRIX> roundedInverse(const CTFMMATRIX& m);

class CGraphicsInterface : public CDKWINPRINTER, public CPrintSettingsProvider {
    DECLARE_DYNAMIC(CGraphicsInterface)

public:
    // `publisher` (not owned; null for none) is the one the output hooks of this device's
    // context drive. Clears the device's physical offset.
    CGraphicsInterface(EngineState& engine, CPublisher* publisher, int dual,
                       unsigned char device_kind);
    ~CGraphicsInterface() override;
    CGraphicsInterface(const CGraphicsInterface&) = delete;
    CGraphicsInterface& operator=(const CGraphicsInterface&) = delete;

    unsigned char QueryType() override;
    // Installs the output hooks, then binds `hdc`; a null DC answers 1 without binding.
    virtual int Initialize(HDC hdc, int colours, int flag);
    // Prepares the device for the running job; 0 when the DC could not be bound.
    virtual int SetUp(const GraphicsDevice& device, int colour_mode);
    virtual void SetSavedTransform(const CTFMMATRIX& transform);
    // 1 and the saved transform when one is stored, else 0.
    virtual int GetSavedTransform(CTFMMATRIX* out);

    // Kept in step with the library's transform stack by the publishers.
    void PushSavedTransform();
    // Answers whether the restored transform is the identity (which clears the valid bit).
    bool PopSavedTransform();

    // Clip levels: the page's own, and one for each clip pushed through the publisher (its
    // graphics state saved). Popping answers whether there was one to pop.
    void PushPublishedClip() { m_clip_levels.emplace_back(); }
    bool PopPublishedClip() {
        if (!PublishedClipPushed()) return false;
        m_clip_levels.pop_back();
        return true;
    }
    bool PublishedClipPushed() const { return m_clip_levels.size() > 1; }
    // The region clip set in the level on top, which replaces the one in force (an empty path:
    // none); and the one in force, the clip of the highest level that set one (null: none).
    void SetLevelClip(const RecordedPath& clip) { m_clip_levels.back() = clip; }
    const RecordedPath* ClipInForce() const;
    // Whether the region clip in force is on the publisher, in a graphics state of its own
    // that lies on top of every other.
    bool RegionClipPublished() const { return m_region_clip_published; }
    void SetRegionClipPublished(bool published) { m_region_clip_published = published; }

    // The viewport clip put on the publisher (its graphics state saved first), and how many
    // pushed clips lie below it: it can come off only while it is on top of them.
    bool ViewportClipPublished() const { return m_viewport_clip_under >= 0; }
    bool ViewportClipOnTop() const { return m_viewport_clip_under == pushedClips(); }
    void PushViewportClip() { m_viewport_clip_under = pushedClips(); }
    void PopViewportClip() { m_viewport_clip_under = -1; }

    int viewportClipActive() const { return m_viewport_clip_active; }
    void setViewportClipActive(int active) { m_viewport_clip_active = active; }

    // The drawing context, for the publishers and the translators' handlers.
    DKPS* context() { return m_ps; }
    // The publisher of this device's vector output; null for none.
    CPublisher* Publisher() const { return m_publisher; }

protected:
    // The set-up steps shared by the subclasses; `printer_gradients` selects the raster
    // printer's choice of gradient method.
    int setUpWith(const GraphicsDevice& device, int colour_mode, bool printer_gradients);
    void installHooks();

private:
    int pushedClips() const { return static_cast<int>(m_clip_levels.size()) - 1; }

    CPublisher* m_publisher;
    int m_device_kind;
    int m_viewport_clip_active = 0;
    CTFMMATRIX m_saved_transform;
    std::vector<CTFMMATRIX> m_transform_stack;
    bool m_saved_transform_valid = false;
    // For each clip level, the page's first, the region clip it set.
    std::vector<std::optional<RecordedPath>> m_clip_levels = {std::nullopt};
    bool m_region_clip_published = false;
    int m_viewport_clip_under = -1;  // none published
};

// The raster printer's interface: no publisher and no hooks; the library draws on the DC.
class CPrinterGraphicsInterface : public CGraphicsInterface {
    DECLARE_DYNAMIC(CPrinterGraphicsInterface)

public:
    explicit CPrinterGraphicsInterface(EngineState& engine);
    ~CPrinterGraphicsInterface() override;
    unsigned char QueryType() override;
    int Initialize(HDC hdc, int colours, int flag) override;
    int SetUp(const GraphicsDevice& device, int colour_mode) override;
};

}  // namespace spoolhost
