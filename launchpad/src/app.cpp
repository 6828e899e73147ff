/*
 * Builds the program's objects and carries one run from start to end. The constructor binds
 * corekit, creates the engine and gives both to the interaction, which the script object owns.
 * InitInstance then copies the stored texts into the script's values and takes a named mutex,
 * which decides between bringing an existing panel forward and running a new one. The script knows
 * the panel only while its modal loop runs.
 */
#include "app.h"

#include <cctype>

#include "panel_dialog.h"
#include "platform/base/last_error.h"
#include "platform/base/text.h"
#include "platform/base/user_name.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/sync.h"
#include "platform/registry/registry.h"
#include "registry_keys.h"
#include "settings.h"

namespace launchpad {

std::map<std::string, std::string> loadPersistentValues() {
    std::map<std::string, std::string> values;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kPersistentKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return values;
    }
    const platform::registry::UniqueKey owner(key);
    for (DWORD index = 0;; ++index) {
        // UTF-8 needs up to three bytes for each of the 260 characters.
        char name[3 * kMaxPersistentChars + 1] = {};
        BYTE data[3 * kMaxPersistentChars + 1] = {};
        // The sizes are set again on each turn because RegEnumValueA overwrites them with the
        // lengths it found.
        DWORD name_size = sizeof name, data_size = sizeof data - 1, type = 0;
        if (RegEnumValueA(key, index, name, &name_size, nullptr, &type, data, &data_size) !=
            ERROR_SUCCESS) {
            break;
        }
        // Only texts are persistent values; anything else is left where it is.
        if (type != REG_SZ) continue;
        std::string text(reinterpret_cast<const char*>(data), data_size);
        // The stored size may count the terminator, so one trailing NUL is dropped: the four bytes
        // "abc\0" become "abc".
        if (!text.empty() && text.back() == '\0') text.pop_back();
        const std::string value_name(name, name_size);
        // The limit counts UTF-16 units, not bytes: 260 characters of three bytes each fill 780
        // bytes and still pass. A longer name or text ends the whole loop, but the values already
        // read are kept.
        if (platform::utf8ToUtf16(text).size() > kMaxPersistentChars ||
            platform::utf8ToUtf16(value_name).size() > kMaxPersistentChars) {
            break;
        }
        values[value_name] = text;
    }
    return values;
}

std::string instanceMutexName(const std::filesystem::path& program, const std::string& user) {
    std::string name;
    // Program "/opt/lp/run" and user "bob" give "OPTLPRUNBOB". The cast to unsigned char matters
    // because toupper is undefined for negative values, which bytes above 127 can be.
    for (const char c : program.string() + user) {
        if (c != '/')
            name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return name;
}

CLaunchPadApp::CLaunchPadApp(std::filesystem::path program_folder) {
    CoreKit kit = CoreKit::bind(program_folder);
    m_corekit = kit.library;
    // Without this export the engine stays null. The interaction is still built, and its lists
    // then count as empty.
    if (kit.create_engine)
        m_engine = platform::com::ComPtr<corekit::Engine>::adopt(kit.create_engine());
    m_script = std::make_unique<CJavaScriptExt>(std::make_unique<CSRFInteraction>(
        m_engine.get(), std::move(kit), std::move(program_folder)));
}

CLaunchPadApp::~CLaunchPadApp() {
    // The interaction's lists go before the engine that made them.
    m_script.reset();
}

BOOL CLaunchPadApp::InitInstance(const std::filesystem::path& program) {
    for (auto& [name, text] : loadPersistentValues()) m_script->values()[name] = text;
    char user[256] = {};
    DWORD size = sizeof user;
    if (!GetUserNameA(user, &size)) user[0] = '\0';
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, instanceMutexName(program, user).c_str());
    // The last error must be read straight after CreateMutexA, before another call can replace it.
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (!mutex) return FALSE;
    if (existed) {
        if (const HWND first = FindWindowA(nullptr, kPanelTitle)) {
            ShowWindow(first, SW_SHOWNORMAL);
            SetForegroundWindow(first);
        }
    } else {
        CLaunchPadDlg panel(std::make_unique<CLPSettings>(m_script->interaction()), *m_script);
        m_script->setPanel(&panel);
        panel.DoModal();
        // The panel is local to this block while the script object lives on, so the pointer is
        // cleared before the panel is destroyed.
        m_script->setPanel(nullptr);
    }
    // The handle stays open for as long as the panel runs; that is what lets a second start find
    // the mutex.
    CloseHandle(mutex);
    return FALSE;
}

}  // namespace launchpad
