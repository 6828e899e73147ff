#pragma once
// The pane's text inputs: editable combo boxes whose drop-down lists keep the texts already
// looked up. The search input also offers the operators "+", "*" and "-" in a small pop-up
// list after the user types a space. The box holds 8-bit text: characters up to U+00FF, one
// byte each (Latin-1 both ways).
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/control_classes.h"

namespace lexitool::dictionary {

// What a text input keeps at most, in characters.
inline constexpr int kInputTextLimit = 256;
// Notification to the parent: memory ran out.
inline constexpr WORD kInputOutOfMemory = 0xFFFF;

class CLXDInput : public CComboBox {
public:
    // An editable combo box (`style` plus CBS_DROPDOWN) of at most 256 characters.
    virtual BOOL CreateInput(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Sets the window text (empty when a character is past U+00FF) and tells the parent
    // CBN_EDITCHANGE as if the user had typed it.
    virtual void SetInputText(std::u16string_view text);
    virtual std::u16string GetInputText() const;
    // Puts the text at the top of the drop-down list, once, and selects it.
    virtual void AddToHistory(std::u16string_view text);
    // A key the host pre-translates while the focus is in the input; TRUE when it was used.
    virtual BOOL KeyHook(UINT virtualKey);
    // Selects from `position` (at most the text's length) to the end.
    virtual void SetEditSelection(int position);
    virtual void OnEditUpdate() {}
    virtual void OnSelectEnd();
    virtual void OnCloseUp() {}

    // The box's own notifications reach these operations first; the parent still hears them.
    BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

protected:
    void notifyParent(WORD code);
};

class CLXDLPInput : public CLXDInput {};

class CLXDSHInput : public CLXDInput {
public:
    CLXDSHInput();
    ~CLXDSHInput() override;

    // The combo box and its operator pop-up ("+", "*", "-").
    BOOL CreateInput(DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    // Whether typing a space offers the operators.
    void SetOperatorHint(std::uint32_t on) { m_operatorHint = on; }
    BOOL KeyHook(UINT virtualKey) override;
    void OnEditUpdate() override;
    bool PopupVisible() const;
    HWND Popup() const { return m_popup; }

    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

private:
    void showPopup();
    void hidePopup();
    // Appends the pop-up's selected operator, puts the caret at the end and hides the pop-up.
    void takeOperator();

    HWND m_popup = nullptr;
    std::uint32_t m_operatorHint = 1;
};

// Whether typing has reached a point where an operator may follow: the text ends with a space,
// holds a term, does not end with an operator and has fewer than two operators.
bool OffersOperator(std::u16string_view text);

}  // namespace lexitool::dictionary
