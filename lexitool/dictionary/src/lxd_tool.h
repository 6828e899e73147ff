#pragma once
// The tool object: one per pane. The host drives it through `qyTool`; the pane itself is the
// dialog part.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine_access.h"
#include "lexitool/dictionary/tool_interface.h"
#include "lxd_index.h"
#include "lxd_input.h"
#include "lxd_settings.h"
#include "lxd_view.h"
#include "platform/com/ref_counted.h"
#include "platform/ui/dialog_class.h"

namespace lexitool::dictionary {

class qyLXDTool : public CDialog, public platform::com::RefCounted<qyTool> {
public:
    qyLXDTool();
    ~qyLXDTool() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;

    std::int32_t Init(std::uint32_t* kind, const qyToolVersion* version, std::uint32_t toolId,
                      qyToolSite* site) override;
    std::int32_t Terminate() override;
    using CDialog::Create;
    std::int32_t Create(std::uint32_t flags, const std::uintptr_t* windowArgs,
                        const std::uint32_t* valueArgs, const std::uintptr_t* modeArgs,
                        std::int32_t* sizesOut) override;
    std::int32_t Show() override;
    std::int32_t Hide() override;
    std::int32_t MarkPending(std::uint32_t cookie, std::uint32_t ignored) override;
    std::int32_t Revoke(std::uint32_t cookie, std::uint32_t ignored) override;
    std::int32_t GetText(qyToolBuffer* out) override;
    std::int32_t SetText(const qyToolBuffer* in) override;
    // The host's pre-translation; the class library's own hook of the same name is this too.
    BOOL PreTranslateMessage(MSG* msg) override;

    std::uint32_t RequestMode() const { return m_requestMode; }
    std::uint32_t RequestValue() const { return m_requestValue; }
    std::uint32_t Cookie() const { return m_cookie; }
    bool Pending() const { return m_pending != 0; }
    const LXDSettings& Settings() const { return m_settings; }
    // The Display Options dialog edits the text size and sections in place.
    LXDSettings& EditSettings() { return m_settings; }
    // Posts the current list's selection change, which shows its entry again.
    void ShowEntryAgain();
    int Mode() const { return m_mode; }

    // Look-up (0) or search (1): the mode's input and list are shown, the other's hidden.
    void SetMode(int mode);
    // The id of the first or last enabled and visible child in z-order, 0 when none.
    int FirstTabStop() const;
    int LastTabStop() const;
    // Whether the focus is on the control or a child of it.
    bool HasFocus(int id) const;
    // Opens the book of a dialect (EN-US or EN-UK after the country mapping; another pair
    // keeps the current one) in both lists; the dialect changes only when both opened it.
    void OpenDictionary(Dialect dialect);
    // AlfaLook 0 gives the look-up list every headword; InputHint offers the search operators.
    void SetAlfaLook(std::uint32_t value);
    void SetInputHint(std::uint32_t value);

    CLXDLPIndex* LookupList() const { return m_lookupList.get(); }
    CLXDSHIndex* SearchList() const { return m_searchList.get(); }
    CLXDLPInput* LookupInput() const { return m_lookupInput.get(); }
    CLXDSHInput* SearchInput() const { return m_searchInput.get(); }
    CLXDIview* View() const { return m_view.get(); }
    CLXDLogo* Logo() const { return m_logo.get(); }

protected:
    BOOL OnInitDialog() override;
    // Fetches the host's text through the site, trims it (request mode 5 keeps it whole), tells
    // the host the span kept and looks it up.
    LRESULT OnFetchHostText(WPARAM, LPARAM);
    void OnSize(UINT type, int width, int height);
    void OnSetFocus(CWnd* old);
    void OnModeChosen();
    void OnToggleAutoLook();
    void OnAlphabetical();
    void OnIncremental();
    void OnToggleOperators();
    // The Options menu, checked for the settings and cut to the mode, handed to the button.
    void OnOptions();
    // Escape does nothing: the pane is a part of the host's window, not a dialog to close.
    void OnCancel() override;
    // Enter: the current list runs its query, the text goes to the top of the input's history.
    void OnOK() override;
    void OnDestroy();
    void OnLookupInputChanged();
    void OnSearchInputChanged();
    void OnLookupListChanged();
    void OnSearchListChanged();
    void OnViewNotify(NMHDR* header, LRESULT* result);
    void OnLogo();
    void OnEnglishUS();
    void OnEnglishUK();
    void OnSelectAll();
    void OnCopy();
    void OnDisplay();
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
    LRESULT OnHelp(WPARAM, LPARAM);
    LRESULT OnContextMenuHelp(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    // Offsets and resizes a control in pane coordinates and redraws it.
    void moveControl(int id, int dx, int dy, int dw, int dh);
    void adviseStep();
    void pendingTrigger(bool reAdvise);
    int currentInputId() const;
    CLXDIndex* currentList() const;
    CLXDInput* currentInput() const;
    // Replaces the template's placeholders by the pane's own controls (tab order kept).
    bool replacePlaceholders();
    // Shows the current list's selected entry (or its message) in the view.
    void showSelectedEntry();

    std::uint32_t m_toolId = 0;
    qyToolSite* m_site = nullptr;  // the host's; never AddRef'd
    std::uint32_t m_cookie = 0;
    std::uint32_t m_requestMode = 0;
    std::uint32_t m_requestValue = 0;
    std::uint32_t m_pending = 0;
    std::int32_t m_minimumWidth = 0;
    std::int32_t m_minimumHeight = 0;
    std::int32_t m_lastClientWidth = 0;
    std::int32_t m_lastClientHeight = 0;
    LXDSettings m_settings;
    int m_mode = 0;
    EngineAccess m_engineAccess;
    std::unique_ptr<CLXDLPInput> m_lookupInput;
    std::unique_ptr<CLXDSHInput> m_searchInput;
    std::unique_ptr<CLXDLPIndex> m_lookupList;
    std::unique_ptr<CLXDSHIndex> m_searchList;
    std::unique_ptr<CLXDLogo> m_logo;
    std::unique_ptr<CLXDIview> m_view;
};

// The folder the tool's own files lie in (DAVOV.DLL and the books): the module's folder.
std::filesystem::path ToolFolder();
// Tests lay out a folder of their own; an empty path goes back to the module's folder.
void SetToolFolderForTesting(std::filesystem::path folder);

// The page as 8-bit text in the ANSI code page (Windows-1252): characters it lacks become
// numeric character references.
std::string AnsiPage(std::u16string_view html);

// The part of the host's text a look-up takes: white space and punctuation other than the hyphen
// dropped at both ends. Answers the first kept unit and the count kept.
struct TextSpan {
    std::size_t start;
    std::size_t length;
};
TextSpan TrimmedSpan(std::u16string_view text);

// Copies `length` UTF-16 units with the typographic quotes folded to ASCII: single quotes and
// primes to U+0027, double ones to U+0022.
std::u16string FoldQuotes(const char16_t* text, std::size_t length);

}  // namespace lexitool::dictionary
