// The file dialog's request, response and manager.
#include "ui/file_dialog_manager.h"

#include <algorithm>

namespace pressroom {

namespace {

// The option bits and the "OpenDialogOptions" bits that store them: 0x1000 as bit 0, 0x10 as bit
// 1 cleared, 0x20 as bit 2 cleared, 0x2000 as bit 3, 0x200000 as bit 4 cleared.
constexpr DWORD kOption10 = 0x10;
constexpr DWORD kOption20 = 0x20;
constexpr DWORD kOption1000 = 0x1000;
constexpr DWORD kOption2000 = 0x2000;
constexpr DWORD kOption200000 = 0x200000;

class RectProperty final : public CFileDlgInParams::CBaseProperty {
public:
    RectProperty(DWORD id, const RECT& rect) : CBaseProperty(id), m_rect(rect) {}
    void ApplyTo(IFileDlgObject& dialog) const override { dialog.SetRect(GetId(), m_rect); }

private:
    RECT m_rect;
};

class DwordProperty final : public CFileDlgInParams::CBaseProperty {
public:
    DwordProperty(DWORD id, DWORD value) : CBaseProperty(id), m_value(value) {}
    void ApplyTo(IFileDlgObject& dialog) const override { dialog.SetDword(GetId(), m_value); }

private:
    DWORD m_value;
};

class StringProperty final : public CFileDlgInParams::CBaseProperty {
public:
    StringProperty(DWORD id, std::string text) : CBaseProperty(id), m_text(std::move(text)) {}
    void ApplyTo(IFileDlgObject& dialog) const override { dialog.SetString(GetId(), m_text); }

private:
    std::string m_text;
};

// Changes only the given bit: withBit(0x1010, 0x10, false) gives 0x1000. Callers may pass a masked
// number such as value & 8 for on, since any nonzero value converts to true.
DWORD withBit(DWORD bits, DWORD bit, bool on) { return on ? (bits | bit) : (bits & ~bit); }

// Four DWORD values as a rectangle, only when all four are there.
bool readRect(foundation::CPrintRegKey& key, const char* left, const char* right, const char* top,
              const char* bottom, RECT& rect) {
    DWORD l = 0, r = 0, t = 0, b = 0;
    if (!key.GetDWORD(left, &l) || !key.GetDWORD(right, &r) || !key.GetDWORD(top, &t) ||
        !key.GetDWORD(bottom, &b))
        return false;
    // The names arrive as left, right, top, bottom, while a RECT is filled as left, top, right,
    // bottom. The cast to LONG brings negative positions back: -8 is stored as 0xFFFFFFF8 and read
    // as -8 again. As rect is assigned only here, a failed read leaves the caller's rectangle
    // untouched.
    rect = RECT{static_cast<LONG>(l), static_cast<LONG>(t), static_cast<LONG>(r),
                static_cast<LONG>(b)};
    return true;
}

// Takes the value names in the same order as readRect, so the two calls for one rectangle can be
// compared name by name.
void writeRect(foundation::CPrintRegKey& key, const RECT& rect, const char* left, const char* right,
               const char* top, const char* bottom) {
    key.SetDWORD(left, static_cast<DWORD>(rect.left));
    key.SetDWORD(right, static_cast<DWORD>(rect.right));
    key.SetDWORD(top, static_cast<DWORD>(rect.top));
    key.SetDWORD(bottom, static_cast<DWORD>(rect.bottom));
}

}  // namespace

// A match is replaced where it stands, which destroys the old property and keeps the order of the
// others. So there is at most one property per id, and a setter called twice sends only its last
// value. A null pointer is ignored.
void CFileDlgInParams::SetProperty(std::unique_ptr<CBaseProperty> property) {
    if (!property) return;
    const auto same = std::ranges::find_if(
        m_properties, [&](const auto& kept) { return kept->GetId() == property->GetId(); });
    if (same != m_properties.end())
        *same = std::move(property);
    else
        m_properties.push_back(std::move(property));
}

void CFileDlgInParams::SetDialogRect(const RECT& rect) {
    SetProperty(std::make_unique<RectProperty>(kFileDlgDialogRect, rect));
}

void CFileDlgInParams::SetPreviewRect(const RECT& rect) {
    SetProperty(std::make_unique<RectProperty>(kFileDlgPreviewRect, rect));
}

void CFileDlgInParams::SetPreviewState(DWORD value) {
    SetProperty(std::make_unique<DwordProperty>(kFileDlgPreviewState, value));
}

void CFileDlgInParams::SetTreeSplitter(DWORD value) {
    SetProperty(std::make_unique<DwordProperty>(kFileDlgTreeSplitter, value));
}

void CFileDlgInParams::SetViewSplitter(DWORD value) {
    SetProperty(std::make_unique<DwordProperty>(kFileDlgViewSplitter, value));
}

void CFileDlgInParams::SetString(DWORD id, const char* text) {
    // A std::string can't be built from a null pointer, so null becomes an empty text. The
    // property is still set then and replaces an earlier text of the same id.
    SetProperty(std::make_unique<StringProperty>(id, text != nullptr ? text : ""));
}

void CFileDlgInParams::SetOption1000(BOOL on) { m_options = withBit(m_options, kOption1000, on); }

void CFileDlgInParams::SetOption2000(BOOL on) { m_options = withBit(m_options, kOption2000, on); }

void CFileDlgInParams::SetOption200000Cleared(BOOL cleared) {
    m_options = withBit(m_options, kOption200000, !cleared);
}

void CFileDlgInParams::ApplyTo(IFileDlgObject& dialog) const {
    // The options are sent before the properties, which follow in the order in which their ids
    // were first set. Nothing is consumed, so the same request can be applied to another dialog.
    dialog.SetDword(kFileDlgOptions, m_options);
    for (const auto& property : m_properties) property->ApplyTo(dialog);
}

// Each setting is read by itself, and a missing one leaves the request as it was, so defaults set
// before this call survive. The value names must match those in CFileDlgOutParams::SaveToRegistry.
void CFileDlgInParams::LoadFromRegistry(foundation::CPrintRegKey& key) {
    RECT rect{};
    if (readRect(key, "DlgLeftPos", "DlgRightPos", "DlgTopPos", "DlgBottomPos", rect))
        SetDialogRect(rect);
    if (readRect(key, "PreviewLeftPos", "PreviewRightPos", "PreviewTopPos", "PreviewBottomPos",
                 rect))
        SetPreviewRect(rect);
    DWORD value = 0;
    if (key.GetDWORD("PreviewState", &value)) SetPreviewState(value);
    if (key.GetDWORD("TreeSplitterPosition", &value)) SetTreeSplitter(value);
    if (key.GetDWORD("ViewSplitterPosition", &value)) SetViewSplitter(value);
    if (key.GetDWORD("OpenDialogOptions", &value)) {
        // A stored 21 (1 + 4 + 16) sets 0x1000 and 0x10 and clears 0x20, 0x2000 and 0x200000. A
        // stored 0 differs from a missing value: it sets 0x10, 0x20 and 0x200000, whose stored
        // bits are inverted. Option bits outside these five are kept.
        m_options = withBit(m_options, kOption1000, value & 1);
        m_options = withBit(m_options, kOption10, !(value & 2));
        m_options = withBit(m_options, kOption20, !(value & 4));
        m_options = withBit(m_options, kOption2000, value & 8);
        m_options = withBit(m_options, kOption200000, !(value & 16));
    }
}

void CFileDlgOutParams::ReadFrom(std::unique_ptr<IFileDlgObject> dialog) {
    // The dialog is kept after its results are read because SaveToRegistry later asks it for the
    // rectangles, preview state and splitters. A null dialog empties the file list and leaves the
    // options at their last value.
    m_dialog = std::move(dialog);
    m_files.clear();
    if (!m_dialog) return;
    for (const auto& item : m_dialog->Results()) {
        FileRecord record;
        record.kind = item->GetDword(0x10400);
        if (record.kind != 0) record.value = item->GetDword(0x10420);
        record.name = item->GetString(0x10421);
        record.path = item->GetString(0x10422);
        record.text = item->GetString(0x10428);
        record.type = item->GetString(0x10423);
        // The four ids are consecutive, so i = 3 reads 0x10427, just below the text's 0x10428.
        // With kind 0 the numbers keep the zeros of a new record.
        if (record.kind != 0)
            for (DWORD i = 0; i < 4; ++i) record.values[i] = item->GetInt64(0x10424 + i);
        m_files.push_back(std::move(record));
    }
    DWORD options = 0;
    if (m_dialog->GetDword(kFileDlgOptions, options)) m_options = options;
}

void CFileDlgOutParams::SaveToRegistry(foundation::CPrintRegKey& key) {
    // Without a dialog nothing is written, so settings stored earlier stay in place. The same goes
    // for each single property the dialog doesn't have.
    if (!m_dialog) return;
    RECT rect{};
    if (m_dialog->GetRect(kFileDlgDialogRect, rect))
        writeRect(key, rect, "DlgLeftPos", "DlgRightPos", "DlgTopPos", "DlgBottomPos");
    if (m_dialog->GetRect(kFileDlgPreviewRect, rect))
        writeRect(key, rect, "PreviewLeftPos", "PreviewRightPos", "PreviewTopPos",
                  "PreviewBottomPos");
    DWORD value = 0;
    if (m_dialog->GetDword(kFileDlgPreviewState, value)) key.SetDWORD("PreviewState", value);
    if (m_dialog->GetDword(kFileDlgTreeSplitter, value))
        key.SetDWORD("TreeSplitterPosition", value);
    if (m_dialog->GetDword(kFileDlgViewSplitter, value))
        key.SetDWORD("ViewSplitterPosition", value);
    // Reverses the mapping in LoadFromRegistry, so a change to one needs the same change in the
    // other. Options 0x1010 give 1 for 0x1000, nothing for 0x10 because it is set, and 4 and 16
    // for the cleared 0x20 and 0x200000: 21 in all.
    DWORD options = 0;
    if (m_options & kOption1000) options |= 1;
    if (!(m_options & kOption10)) options |= 2;
    if (!(m_options & kOption20)) options |= 4;
    if (m_options & kOption2000) options |= 8;
    if (!(m_options & kOption200000)) options |= 16;
    key.SetDWORD("OpenDialogOptions", options);
}

CFileDlgManager::~CFileDlgManager() {
    // Release is called only after a successful Init. The binding is held by reference, so it must
    // outlive the manager.
    if (m_bound) m_binding.Release();
}

BOOL CFileDlgManager::Init() {
    // After a success, later calls don't initialise the binding again, which matches the single
    // Release in the destructor. After a failure the next call tries again.
    if (!m_bound) m_bound = m_binding.Init();
    return m_bound;
}

BOOL CFileDlgManager::Show(HWND owner, CFileDlgInParams& in, CFileDlgOutParams& out) {
    std::unique_ptr<IFileDlgObject> dialog = m_binding.CreateDialogObject();
    if (!dialog) return FALSE;
    in.ApplyTo(*dialog);
    const LONG answer = dialog->Show(owner != nullptr ? owner : GetActiveWindow());
    // Ownership passes to the response, so the dialog object outlives this call; the answer is
    // taken before that because dialog is null afterwards.
    out.ReadFrom(std::move(dialog));
    return answer == kFileDlgCancelled ? FALSE : TRUE;
}

}  // namespace pressroom
