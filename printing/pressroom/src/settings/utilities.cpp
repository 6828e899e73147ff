/*
 * Gathers stateless helpers: bounded text copying, a registry path, a locale test, a file test, a
 * binding rule and a combo box filler. They don't depend on one another; only the filler has
 * helpers of its own, two local functions that question the box by window messages, so that it is
 * refilled or given a new selection only when the answers call for it.
 */
#include "settings/utilities.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/locale_values.h"
#include "platform/base/text.h"
#include "platform/window/combo_box.h"
#include "platform/window/window.h"

namespace pressroom {

void copyToBuffer(std::string_view text, char* buffer, std::size_t size) {
    // The zero test has to come first, since size - 1 would wrap to the largest std::size_t.
    if (buffer == nullptr || size == 0) return;
    const std::size_t length = platform::utf8PrefixLength(text, size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

namespace {

// The combo box entry `index`; empty for CB_ERR.
std::string entryText(HWND combo, LRESULT index) {
    if (index < 0) return {};
    const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0) return {};
    // CB_GETLBTEXTLEN leaves out the terminator that CB_GETLBTEXT writes: for "A4" the length is
    // 2, the buffer 3 bytes, and the resize below cuts it back to 2.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const LRESULT copied = SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                        reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    return text;
}

bool needsRefill(HWND combo, const CStringArray& items) {
    if (SendMessageA(combo, CB_GETCOUNT, 0, 0) != static_cast<LRESULT>(items.GetSize()))
        return true;
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        const std::string& item = items[i];
        if (SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(item.c_str())) == CB_ERR)
            return true;
    }
    return false;
}

}  // namespace

std::string GetPressRoomRegistryPath() {
    return "HKEY_CURRENT_USER\\Software\\Veltrane\\Scriptora Flarion\\PressRoom\\14\\";
}

BOOL IsMetricLocale() {
    // LOCALE_IMEASURE answers "0" for metric and "1" for U.S. measure; an empty answer counts as
    // not metric.
    const std::string answer = localeValue(LOCALE_SYSTEM_DEFAULT, LOCALE_IMEASURE);
    return !answer.empty() && answer[0] == '0' ? TRUE : FALSE;
}

BOOL FileExists(const char* path) {
    if (!path || !*path) return FALSE;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return FALSE;
    return std::filesystem::is_directory(status) ? FALSE : TRUE;
}

INT GetBindingEdge(INT left, INT top, INT right, INT bottom) {
    if (bottom != 0) return 4;
    if (top != 0) return 3;
    if (right != 0) return 2;
    if (left != 0) return 1;
    return 0;
}

BOOL FillComboFromList(HWND combo, const CStringArray& items, const char* select) {
    BOOL changed = FALSE;
    if (needsRefill(combo, items)) {
        SendMessageA(combo, CB_RESETCONTENT, 0, 0);
        for (INT_PTR i = 0; i < items.GetSize(); ++i)
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i].c_str()));
        changed = TRUE;
    }
    const std::string wanted = select ? select : "";
    // A refill has dropped the selection, so this is CB_ERR then and entryText gives an empty
    // string, which differs from a non-empty `select`.
    const LRESULT before = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (entryText(combo, before) != wanted) {
        const LRESULT after = SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(wanted.c_str()));
        // The search matches by prefix, so with "A4 Plus" selected and "A4" wanted it can land on
        // the same entry again, which is no change.
        if (after != CB_ERR && after != before) changed = TRUE;
    }
    return changed;
}

}  // namespace pressroom
