/*
 * Reaches corekit's recent lists and starts the navigator program. Documents and notes share the
 * same code through a Kind, which carries the provider export, the fallback title and the list
 * currently held. Counting with `keep` stores a list, titles are read from it, and opening an item
 * uses it and then drops it. An opened item, like the getting started guide, ends in
 * LaunchNavigator, which accepts only the verbs in kVerbs.
 */
#include "interaction.h"

#include <array>

#include "platform/base/gcc_warnings.h"
#include "platform/base/text.h"
#include "platform/kernel/process.h"

namespace launchpad {
namespace {

// LaunchNavigator compares these exactly, including case; a new verb has to be added here before
// it can start anything.
constexpr std::array<std::u16string_view, 5> kVerbs = {u"OpenDocument", u"NewNote", u"OpenMRUItem",
                                                       u"SnapShotToNewNote", u"ViewDocument"};

// The cast is unchecked: T must be the signature the export really has.
template <typename T>
T exportOf(const platform::com::ModuleLibrary& library, const char* name) {
    return reinterpret_cast<T>(library.symbol(name));
}

}  // namespace

CoreKit CoreKit::bind(const std::filesystem::path& program_folder) {
    CoreKit kit;
    auto library = platform::com::ModuleLibrary::load(program_folder / corekit::kLibraryName);
    if (!library) return kit;
    // The function pointers are usable only while the library is loaded, so each copy of the kit
    // shares its ownership.
    kit.library = std::shared_ptr<platform::com::ModuleLibrary>(std::move(*library));
    kit.placement = exportOf<corekit::GetWindowPlacementProc>(*kit.library, corekit::kOrdinal1);
    kit.create_engine = exportOf<corekit::CreateEngineProc>(*kit.library, corekit::kOrdinal18);
    kit.notes = exportOf<corekit::GetRecentListProviderProc>(*kit.library, corekit::kOrdinal19);
    kit.documents = exportOf<corekit::GetRecentListProviderProc>(*kit.library, corekit::kOrdinal20);
    return kit;
}

// The two kinds read m_kit rather than the moved-from parameter. This relies on m_kit being
// declared before them in the class.
CSRFInteraction::CSRFInteraction(corekit::Engine* engine, CoreKit kit,
                                 std::filesystem::path program_folder)
    : m_engine(engine),
      m_kit(std::move(kit)),
      m_program_folder(std::move(program_folder)),
      m_documents{m_kit.documents, u"<Untitled Document>", {}},
      m_notes{m_kit.notes, u"<Untitled Note>", {}} {}

// Releasing a list runs corekit code, so the lists go while m_kit still holds the library.
CSRFInteraction::~CSRFInteraction() {
    m_documents.held.reset();
    m_notes.held.reset();
}

// GetList returns a new reference, which is adopted without adding another. The provider is
// released on return, and the list lives on through its own reference.
platform::com::ComPtr<corekit::RecentList> CSRFInteraction::fetch(Kind& kind) {
    if (!m_engine || !kind.provider) return {};
    const auto provider =
        platform::com::ComPtr<corekit::RecentListProvider>::adopt(kind.provider(m_engine));
    if (!provider) return {};
    return platform::com::ComPtr<corekit::RecentList>::adopt(provider->GetList());
}

// A fresh list is fetched for each count. Without `keep` the held list is untouched, so a plain
// count does not change what later indexes refer to; a failed fetch leaves it in place too.
int32_t CSRFInteraction::count(Kind& kind, bool keep) {
    platform::com::ComPtr<corekit::RecentList> list = fetch(kind);
    if (!list) return 0;
    const int32_t count = list->GetCount();
    if (keep) {
        kind.held.reset();
        kind.held = std::move(list);
    }
    return count < 0 ? 0 : count;
}

std::u16string CSRFInteraction::title(Kind& kind, int32_t index) {
    std::u16string text;
    corekit::RecentItem* item = kind.held ? kind.held->GetItem(index) : nullptr;
    if (item) {
        UnicodeStringPtr out(&text);
        (void)item->GetTitle(&out);
    }
    // No held list, no such item and an empty title all end in the same fallback text.
    return text.empty() ? std::u16string(kind.untitled) : text;
}

int32_t CSRFInteraction::open(Kind& kind, int32_t index) {
    if (!m_engine) return E_FAIL;
    // Only −1 (the first item of a fresh list) and the list's own indexes open anything.
    if (index < -1) return E_FAIL;
    // Dropping the held list forces the fetch below, so −1 means the newest state of the list. An
    // index from 0 up uses the held list if there is one, so that it matches the titles read from
    // it.
    if (index == -1) {
        kind.held.reset();
        index = 0;
    }
    if (!kind.held) kind.held = fetch(kind);
    if (!kind.held) return E_FAIL;
    int32_t result = E_FAIL;
    // An empty list has count 0, so even index 0 fails here and E_FAIL is returned.
    if (index < kind.held->GetCount()) {
        if (corekit::RecentItem* item = kind.held->GetItem(index)) {
            std::u16string path;
            UnicodeStringPtr out(&path);
            if (item->GetPath(&out) == 0) result = LaunchNavigator(u"OpenMRUItem", path);
        }
    }
    // The list serves one opening only; the next one fetches again unless a count with `keep` has
    // stored a list in between.
    kind.held.reset();
    return result;
}

// GCC 12 sees an overlap in the string copy of the verb's argument that cannot happen (its bug
// 105329), and reports it at the function's end.
PLATFORM_GCC_IGNORE_BEGIN("-Wrestrict")
int32_t CSRFInteraction::LaunchNavigator(const std::u16string& verb,
                                         const std::u16string& argument) {
    bool known = false;
    for (const auto candidate : kVerbs) known = known || candidate == verb;
    // With an empty folder the path would shrink to the bare program name, so nothing is started.
    if (!known || m_program_folder.empty()) return 0;
    // OpenMRUItem with the path "/home/a b.pdf" gives two arguments, "/OpenMRUItem" and "/home/a
    // b.pdf"; the space needs no quoting. An empty argument is left out rather than passed as an
    // empty string.
    std::vector<std::string> arguments = {"/" + platform::utf16ToUtf8(verb)};
    if (!argument.empty()) arguments.push_back(platform::utf16ToUtf8(argument));
    // Let go: the panel never waits for the navigator, which leaves no zombie behind.
    platform::SpawnOptions options;
    options.detached = true;
    const auto started =
        platform::spawnProgram(m_program_folder / kNavigatorName, arguments, options);
    return started ? 1 : 0;
}
PLATFORM_GCC_IGNORE_END

void CSRFInteraction::SetKeepOnTop(BOOL on_top) {
    if (m_panel == nullptr) return;
    SetWindowPos(m_panel, on_top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

HRESULT CSRFInteraction::GetProgramFolder(IUnicodeString* target) const {
    if (!target) return E_INVALIDARG;
    if (m_program_folder.empty()) return E_FAIL;
    return target->Set(platform::utf8ToUtf16(m_program_folder.string()).c_str());
}

std::filesystem::path CSRFInteraction::languageFolder() const {
    if (m_program_folder.empty()) return {};
    // The ".." stays in the text: "/opt/lp" gives "/opt/lp/../Languages/EN".
    return m_program_folder.string() + "/../Languages/EN";
}

HRESULT CSRFInteraction::GetLanguageFolder(IUnicodeString* target) const {
    if (!target) return E_INVALIDARG;
    const auto folder = languageFolder();
    if (folder.empty()) return E_FAIL;
    return target->Set(platform::utf8ToUtf16(folder.string()).c_str());
}

BOOL CSRFInteraction::OpenGettingStartedGuide() {
    const auto folder = languageFolder();
    if (folder.empty()) return FALSE;
    const auto guide = folder / "Help" / "User_Guides" / "Getting Started.pdf";
    std::error_code error;
    // The overload with an error code does not throw, so a missing or unreadable guide simply
    // gives FALSE before the navigator is started.
    if (!std::filesystem::is_regular_file(guide, error)) return FALSE;
    // TRUE tells that the navigator was started, not that it managed to show the guide.
    return LaunchNavigator(u"ViewDocument", platform::utf8ToUtf16(guide.string())) != 0 ? TRUE
                                                                                        : FALSE;
}

}  // namespace launchpad
