#pragma once
// Combo boxes of pressroom's dialogs: one that remembers its last entries in the registry (values
// "a" to "z" with an "MRUList" of letters, most recent first), and one that shows the whole text
// of its selection as a tooltip when the text does not fit.
#include <string>

#include "platform/ui/control_classes.h"
#include "platform/ui/message_map.h"
#include "platform/ui/tooltip.h"

namespace pressroom {

class CHistoryComboBox : public CComboBox {
public:
    // The registry names entries by the letters a to z.
    static constexpr int kMaxEntries = 26;

    CHistoryComboBox() = default;

    // Kept between 0 and 26.
    void SetMaxCount(int count);
    int GetMaxCount() const { return m_max_count; }
    // Puts the text on top (moving an entry of the same text, whatever its case); 0, or -1 for
    // an empty text or a maximum of 0.
    int AddToHistory(const char* text);
    // The index, or -1 when it lies beyond the maximum (the entry is trimmed away then).
    int InsertAt(int index, const char* text);
    void LoadFromRegistry(const char* base_path, const char* subkey);
    // The edit's text joins the history first when it is new.
    void SaveToRegistry(const char* base_path, const char* subkey);

protected:
    // Empty entries go, then those beyond the maximum.
    void Trim();
    // The chosen entry moves to the top.
    void OnCloseUp();
    DECLARE_MESSAGE_MAP()

private:
    int m_max_count = kMaxEntries;
};

class CInfoComboBox : public CComboBox {
public:
    CInfoComboBox() = default;
    BOOL PreTranslateMessage(MSG* message) override;
    // The tooltip shows the selection's text, active only when it is wider than the visible part.
    void UpdateToolTip();
    BOOL IsToolTipActive() const { return m_tooltip_active; }
    const CToolTipCtrl& GetToolTip() const { return m_tooltip; }

protected:
    void PreSubclassWindow() override;
    void OnSelectionChange();
    DECLARE_MESSAGE_MAP()

private:
    BOOL m_tooltip_created = FALSE;
    BOOL m_tooltip_active = FALSE;
    CToolTipCtrl m_tooltip;
};

}  // namespace pressroom
