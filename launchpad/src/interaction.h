#pragma once
// The panel's link to the edition: recent documents and notes from corekit, and the navigator
// program started with one of its verbs.
//
// The navigator is only ever "<program folder>/FlarionNavigator.EXE", started with an argument
// vector (never through a shell), with one of five verbs; a recent item's path is its own
// argument, passed byte for byte whatever characters it holds.
#include <filesystem>
#include <memory>
#include <string>

#include "launchpad/corekit.h"
#include "platform/com/com_ptr.h"
#include "platform/com/module_library.h"
#include "platform/com/unicode_string.h"
#include "platform/window/window.h"

namespace launchpad {

// corekit's exports, bound from its library in the program folder.
struct CoreKit {
    corekit::GetWindowPlacementProc placement = nullptr;
    corekit::CreateEngineProc create_engine = nullptr;
    corekit::GetRecentListProviderProc notes = nullptr;
    corekit::GetRecentListProviderProc documents = nullptr;
    // Keeps the library loaded while the exports are used.
    std::shared_ptr<platform::com::ModuleLibrary> library;

    // Empty exports when the library or an export is missing.
    static CoreKit bind(const std::filesystem::path& program_folder);
};

inline constexpr const char* kNavigatorName = "FlarionNavigator.EXE";

class CSRFInteraction {
public:
    // `engine` is not owned.
    CSRFInteraction(corekit::Engine* engine, CoreKit kit, std::filesystem::path program_folder);
    ~CSRFInteraction();
    CSRFInteraction(const CSRFInteraction&) = delete;
    CSRFInteraction& operator=(const CSRFInteraction&) = delete;

    int32_t CountRecentDocuments(bool keep) { return count(m_documents, keep); }
    int32_t CountRecentNotes(bool keep) { return count(m_notes, keep); }
    // From the held list; "<Untitled ...>" for an empty title or no such item.
    std::u16string GetRecentDocumentTitle(int32_t index) { return title(m_documents, index); }
    std::u16string GetRecentNoteTitle(int32_t index) { return title(m_notes, index); }
    // The launch result, or E_FAIL (no engine, no list, an index outside the list; −1 is the
    // first item of a fresh list).
    int32_t OpenRecentDocument(int32_t index) { return open(m_documents, index); }
    int32_t OpenRecentNote(int32_t index) { return open(m_notes, index); }

    // Non-zero when the navigator started; 0 for a verb outside the five or a failed start.
    int32_t LaunchNavigator(const std::u16string& verb, const std::u16string& argument);
    HRESULT GetProgramFolder(IUnicodeString* target) const;
    HRESULT GetLanguageFolder(IUnicodeString* target) const;
    BOOL OpenGettingStartedGuide();
    // Makes the panel topmost or not, keeping its place and size, and shows it; nothing while
    // the panel has no window.
    void SetKeepOnTop(BOOL on_top);
    // The panel's window while it exists (null before and after).
    void setPanelWindow(HWND panel) { m_panel = panel; }

    const CoreKit& coreKit() const { return m_kit; }
    std::filesystem::path languageFolder() const;

private:
    struct Kind {
        corekit::GetRecentListProviderProc provider;
        const char16_t* untitled;
        platform::com::ComPtr<corekit::RecentList> held;
    };
    platform::com::ComPtr<corekit::RecentList> fetch(Kind& kind);
    int32_t count(Kind& kind, bool keep);
    std::u16string title(Kind& kind, int32_t index);
    int32_t open(Kind& kind, int32_t index);

    corekit::Engine* m_engine;
    CoreKit m_kit;
    std::filesystem::path m_program_folder;
    Kind m_documents;
    Kind m_notes;
    HWND m_panel = nullptr;
};

}  // namespace launchpad
