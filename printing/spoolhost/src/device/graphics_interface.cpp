/*
 * Prepares a drawing library device for a job and keeps the transform and clip records that let a
 * publisher send only changes. Set-up reads the job's settings, picks gradient method, colours,
 * orientation and units, and then calls the virtual Initialize, which installs the output hooks
 * before it binds the DC. The abort callback and drawing flags follow once Initialize has
 * succeeded. The raster printer class shares these steps but binds the DC without hooks. The saved
 * transform, its stack and its valid bit change together, with the identity standing for "nothing
 * saved".
 */
#include "device/graphics_interface.h"

#include <cmath>
#include <limits>

#include "device/output_hooks.h"

namespace spoolhost {

namespace {

constexpr float kTransformTolerance = 1e-6f;

// The abort callback of long bitmap operations: runs the job server's pending messages, through
// which a cancel arrives, and answers whether the job is cancelled.
int pumpMessages(void* owner) {
    // The void pointer must have started as a CDKBASE pointer, because with two base classes the
    // address of the whole object may differ from that of a base. The dynamic cast then finds the
    // full device, or null for another kind of owner.
    auto* device = dynamic_cast<CGraphicsInterface*>(static_cast<CDKBASE*>(owner));
    if (device == nullptr) return 0;
    device->Services().PumpMessages();
    // Read after the pump, so a cancel that arrived in these messages already stops the operation
    // in this call.
    return device->IsCancelled() ? 1 : 0;
}

}  // namespace

IMPLEMENT_DYNAMIC(CGraphicsInterface, CPrintSettingsProvider)
IMPLEMENT_DYNAMIC(CPrinterGraphicsInterface, CGraphicsInterface)

CTFMMATRIX identityTransform() {
    CTFMMATRIX m{};
    m.flags = TFM_IDENTITY | TFM_NOTRANSLATE | TFM_VALID;
    m.a = 1.0f;
    m.d = 1.0f;
    return m;
}

std::optional<CTFMMATRIX> roundedInverse(const CTFMMATRIX& m) {
    // The flag decides alone here; the numbers of a matrix flagged as identity are not read.
    if ((m.flags & TFM_IDENTITY) != 0) return identityTransform();
    // With a = 2, d = 4, b = c = 0, tx = 10 and ty = 20 the determinant is 8, and the inverse has
    // a = 0.5, d = 0.25, tx = -5 and ty = -5.
    const double det = double(m.a) * m.d - double(m.c) * m.b;
    if (det == 0.0 || !std::isfinite(det)) return std::nullopt;
    const double linear[4] = {m.d / det, -m.b / det, -m.c / det, m.a / det};
    // The negated comparison also refuses NaN, which would pass a plain "greater than" test.
    for (const double v : linear)
        if (!(std::fabs(v) <= std::numeric_limits<float>::max())) return std::nullopt;
    CTFMMATRIX inverse{};
    inverse.a = static_cast<float>(linear[0]);
    inverse.b = static_cast<float>(linear[1]);
    inverse.c = static_cast<float>(linear[2]);
    inverse.d = static_cast<float>(linear[3]);
    inverse.flags = TFM_VALID | TFM_NOTRANSLATE;
    if ((m.flags & TFM_NOTRANSLATE) == 0) {
        inverse.tx = (m.c * m.ty - m.d * m.tx) / det;
        inverse.ty = (m.b * m.tx - m.a * m.ty) / det;
        if (!std::isfinite(inverse.tx) || !std::isfinite(inverse.ty)) return std::nullopt;
        inverse.flags = TFM_VALID;
    }
    return inverse;
}

bool transformsEqual(const CTFMMATRIX& first, const CTFMMATRIX& second) {
    // An unflagged matrix that holds identity numbers therefore differs from identityTransform().
    if (first.flags != second.flags) return false;
    if ((first.flags & TFM_IDENTITY) != 0) return true;
    // The tolerance is absolute, whatever the size of the values, and a NaN on either side counts
    // as different.
    const auto close = [](double a, double b) { return std::fabs(a - b) < kTransformTolerance; };
    if (!close(first.a, second.a) || !close(first.b, second.b) || !close(first.c, second.c) ||
        !close(first.d, second.d))
        return false;
    return (first.flags & TFM_NOTRANSLATE) != 0 ||
           (close(first.tx, second.tx) && close(first.ty, second.ty));
}

CGraphicsInterface::CGraphicsInterface(EngineState& engine, CPublisher* publisher, int dual,
                                       unsigned char device_kind)
    : CDKWINPRINTER(dual),
      CPrintSettingsProvider(engine),
      m_publisher(publisher),
      m_device_kind(device_kind),
      m_saved_transform(identityTransform()) {
    Engine().drawingState.physicalOffsetX = 0;
    Engine().drawingState.physicalOffsetY = 0;
}

CGraphicsInterface::~CGraphicsInterface() {
    // The library's own teardown must not reach a publisher through the hooks.
    if (m_ps != nullptr) m_ps->flags |= DKF_NOHOOKS;
}

unsigned char CGraphicsInterface::QueryType() {
    return static_cast<unsigned char>(m_device_kind & 0xFF);
}

void CGraphicsInterface::installHooks() {
    OutputHookTable table = outputHooks();
    _InFuncsSet(table.functions.data(), table.ids.data(),
                static_cast<unsigned short>(table.ids.size()));
}

int CGraphicsInterface::Initialize(HDC hdc, int colours, int flag) {
    installHooks();
    // The hooks stay installed in this case, and setUpWith takes the 1 as success and carries on.
    if (hdc == nullptr) return 1;
    const int valid = CDKWINPRINTER::Initialize(hdc, colours, flag);
    if (valid != 0 && m_ps != nullptr) m_ps->device_type = QueryType();
    return valid;
}

int CGraphicsInterface::setUpWith(const GraphicsDevice& device, int colour_mode,
                                  bool printer_gradients) {
    const CSpoolHostSettings& job = JobSettings() != nullptr ? *JobSettings() : EngineSettings();
    // The layout kind comes from the engine's settings even when the job has settings of its own.
    const DWORD layout_kind = EngineSettings().LayoutKind();
    const bool library_gradients = (job.deviceOptionsB & kOptionBLibraryGradients) != 0;
    // A layout in this range wins over the library gradient bit. Outside it, method 255 is set
    // unless the bit is on, and with the bit on the current method stays as it is.
    if (printer_gradients && layout_kind >= kLayoutFitToPaper && layout_kind <= kLayoutPoster) {
        ColorSetGradientMethod(2);
    } else if (!library_gradients) {
        ColorSetGradientMethod(255);
    }
    const int colours = colour_mode == kColourModeColour ? device.device_colours : 256;
    PageSetOrientation(job.orientationCode == 1 ? 0 : 1);
    PageSetUnits(job.unitsCode == 2 ? 1 : 0);
    if (Initialize(device.dc, colours, device.pcl5_driver) == 0) return 0;
    AppQueryAbortSetFunc(pumpMessages);
    if ((job.deviceOptionsA & kOptionACallerFlag) != 0) FlagsSet(1, DKF_CALLER);
    if ((job.deviceOptionsA & kOptionANoEnhance) != 0 && colour_mode != kColourModeColour)
        FlagsSet(1, DKF_NOENHANCE | DKF_DEVSTRETCH);
    return 1;
}

int CGraphicsInterface::SetUp(const GraphicsDevice& device, int colour_mode) {
    return setUpWith(device, colour_mode, false);
}

void CGraphicsInterface::SetSavedTransform(const CTFMMATRIX& transform) {
    m_saved_transform = transform;
    m_saved_transform_valid = true;
}

int CGraphicsInterface::GetSavedTransform(CTFMMATRIX* out) {
    if (!m_saved_transform_valid || out == nullptr) return 0;
    *out = m_saved_transform;
    return 1;
}

void CGraphicsInterface::PushSavedTransform() {
    // An absent transform is stacked as the identity, so the matching pop compares equal to it and
    // clears the valid bit again.
    m_transform_stack.push_back(m_saved_transform_valid ? m_saved_transform : identityTransform());
}

bool CGraphicsInterface::PopSavedTransform() {
    // With an empty stack the current transform stays and is still tested against the identity.
    if (!m_transform_stack.empty()) {
        m_saved_transform = m_transform_stack.back();
        m_transform_stack.pop_back();
    }
    const bool identity = transformsEqual(m_saved_transform, identityTransform());
    if (identity) m_saved_transform_valid = false;
    return identity;
}

const RecordedPath* CGraphicsInterface::ClipInForce() const {
    // A level without a value defers to the one below, while a level holding an empty path ends
    // the search with no clip. The returned pointer refers into m_clip_levels, so it must not be
    // kept across a push, a pop or a new level clip.
    for (auto level = m_clip_levels.rbegin(); level != m_clip_levels.rend(); ++level)
        if (*level) return (*level)->empty() ? nullptr : &**level;
    return nullptr;
}

CPrinterGraphicsInterface::CPrinterGraphicsInterface(EngineState& engine)
    : CGraphicsInterface(engine, nullptr, 1, kDeviceKindPrinter) {}

CPrinterGraphicsInterface::~CPrinterGraphicsInterface() = default;

// Goes past the parent's version, so the library's own type is answered and not the stored device
// kind.
unsigned char CPrinterGraphicsInterface::QueryType() { return CDKWINPRINTER::QueryType(); }

int CPrinterGraphicsInterface::Initialize(HDC hdc, int colours, int flag) {
    if (hdc == nullptr) return 1;
    return CDKWINPRINTER::Initialize(hdc, colours, flag);
}

int CPrinterGraphicsInterface::SetUp(const GraphicsDevice& device, int colour_mode) {
    const int result = setUpWith(device, colour_mode, true);
    // Reset after a failed set-up too, so no active flag carries over from earlier use.
    setViewportClipActive(0);
    return result;
}

}  // namespace spoolhost
