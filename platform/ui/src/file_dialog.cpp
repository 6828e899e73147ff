#include "platform/ui/file_dialog.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/text.h"
#include "platform/window/message_box.h"

namespace {

// A policy that keeps answering names the dialog refuses would hold the caller forever; after
// this many refusals the dialog counts as cancelled.
constexpr int kMaxRefusals = 16;

std::vector<std::pair<std::string, std::string>> filterPairs(const char* filter) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (filter == nullptr) return pairs;
    // An empty string ends the list, also where a description lacks its patterns.
    const char* at = filter;
    while (*at != '\0') {
        std::string description = at;
        at += description.size() + 1;
        if (*at == '\0') break;
        std::string patterns = at;
        at += patterns.size() + 1;
        pairs.emplace_back(std::move(description), std::move(patterns));
    }
    return pairs;
}

// The name as the dialog completes it: in the initial folder when relative, with the default
// extension when it has none.
std::filesystem::path completed(const std::string& answer, const OPENFILENAMEA& dialog) {
    std::filesystem::path path(answer);
    if (path.is_relative()) {
        if (dialog.lpstrInitialDir != nullptr && *dialog.lpstrInitialDir != '\0')
            path = std::filesystem::path(dialog.lpstrInitialDir) / path;
        else
            path = std::filesystem::absolute(path);
    }
    if (dialog.lpstrDefExt != nullptr && *dialog.lpstrDefExt != '\0' && !path.has_extension() &&
        path.has_filename())
        path += std::string(".") + dialog.lpstrDefExt;
    return path.lexically_normal();
}

// Why the dialog refuses `path`, asking the person through a message box where the dialog
// would; nothing when it takes it.
bool refuses(const std::filesystem::path& path, const OPENFILENAMEA& dialog,
             const std::string& caption, bool save) {
    if (!path.has_filename()) return true;
    std::error_code ec;
    const std::filesystem::path folder = path.parent_path();
    if ((dialog.Flags & OFN_PATHMUSTEXIST) != 0 && !std::filesystem::is_directory(folder, ec)) {
        const std::string text = folder.string() + "\nThe folder does not exist.";
        MessageBoxA(dialog.hwndOwner, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
        return true;
    }
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        if ((dialog.Flags & OFN_FILEMUSTEXIST) == 0) return false;
        const std::string text =
            path.string() + "\nFile not found.\nCheck the file name and try again.";
        MessageBoxA(dialog.hwndOwner, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
        return true;
    }
    if (std::filesystem::is_directory(status)) return true;
    // Only a file to be written can be read-only or replaced.
    if (!save) return false;
    // Read-only as a file attribute: nobody may write it (root included).
    const bool read_only =
        (status.permissions() &
         (std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
          std::filesystem::perms::others_write)) == std::filesystem::perms::none;
    if ((dialog.Flags & OFN_NOREADONLYRETURN) != 0 && read_only) {
        const std::string text = path.string() + "\nThe file is read-only.";
        MessageBoxA(dialog.hwndOwner, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
        return true;
    }
    if ((dialog.Flags & OFN_OVERWRITEPROMPT) != 0) {
        const std::string text = path.string() + " already exists.\nDo you want to replace it?";
        return MessageBoxA(dialog.hwndOwner, text.c_str(), caption.c_str(),
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES;
    }
    return false;
}

// The Open and the Save As dialog differ only in their title, the question's kind and the flags
// their callers give.
BOOL runFileDialog(OPENFILENAMEA* dialog, bool save) {
    platform::ui::commonDialogFails(0);
    if (dialog == nullptr || dialog->lStructSize != sizeof(OPENFILENAMEA))
        return platform::ui::commonDialogFails(CDERR_STRUCTSIZE);
    platform::FileQuestion question;
    question.owner = dialog->hwndOwner;
    question.title = dialog->lpstrTitle != nullptr && *dialog->lpstrTitle != '\0'
                         ? dialog->lpstrTitle
                     : save ? "Save As"
                            : "Open";
    question.save = save;
    if (dialog->lpstrFile != nullptr && dialog->nMaxFile > 0)
        question.initial_name.assign(dialog->lpstrFile,
                                     strnlen(dialog->lpstrFile, dialog->nMaxFile));
    if (dialog->lpstrInitialDir != nullptr) question.initial_folder = dialog->lpstrInitialDir;
    if (dialog->lpstrDefExt != nullptr) question.default_extension = dialog->lpstrDefExt;
    question.filters = filterPairs(dialog->lpstrFilter);
    question.filter_index = dialog->nFilterIndex;
    question.flags = dialog->Flags;

    const auto policy = platform::currentQuestionPolicy();
    std::optional<std::filesystem::path> chosen;
    for (int refusals = 0; !chosen && refusals <= kMaxRefusals; ++refusals) {
        const std::optional<std::string> answer = policy->answerFile(question);
        if (!answer || answer->empty()) return FALSE;
        const std::filesystem::path path = completed(*answer, *dialog);
        if (refuses(path, *dialog, question.title, save))
            question.refused_name = path.string();
        else
            chosen = path;
    }
    if (!chosen) return FALSE;

    const std::string full = chosen->string();
    if (dialog->lpstrFile == nullptr || full.size() + 1 > dialog->nMaxFile) {
        // The caller learns the size it needs, as the interactive dialog tells it.
        if (dialog->lpstrFile != nullptr && dialog->nMaxFile >= 2) {
            const auto needed = static_cast<WORD>(std::min<std::size_t>(full.size() + 1, 0xFFFF));
            dialog->lpstrFile[0] = static_cast<char>(needed & 0xFF);
            dialog->lpstrFile[1] = static_cast<char>(needed >> 8);
        }
        return platform::ui::commonDialogFails(FNERR_BUFFERTOOSMALL);
    }
    std::memcpy(dialog->lpstrFile, full.c_str(), full.size() + 1);
    const std::string name = chosen->filename().string();
    const std::size_t name_at = full.size() - name.size();
    dialog->nFileOffset = static_cast<WORD>(std::min<std::size_t>(name_at, 0xFFFF));
    const std::size_t dot = name.rfind('.');
    dialog->nFileExtension =
        dot == std::string::npos || dot == 0
            ? 0
            : static_cast<WORD>(std::min<std::size_t>(name_at + dot + 1, 0xFFFF));
    if (dialog->lpstrFileTitle != nullptr && dialog->nMaxFileTitle > 0) {
        const std::size_t copied = platform::utf8PrefixLength(name, dialog->nMaxFileTitle - 1);
        std::memcpy(dialog->lpstrFileTitle, name.data(), copied);
        dialog->lpstrFileTitle[copied] = '\0';
    }
    return TRUE;
}

}  // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* dialog) { return runFileDialog(dialog, false); }

BOOL GetSaveFileNameA(OPENFILENAMEA* dialog) { return runFileDialog(dialog, true); }
