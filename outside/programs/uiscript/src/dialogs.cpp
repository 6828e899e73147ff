// The table of dialogs uiscript opens: one line each.
#include "dialogs.h"

#include "calendar.h"
#include "gallery.h"
#include "history.h"
#include "pagesetup_preview.h"
#include "pressroom_dialogs.h"
#include "pressroom_setup_dialogs.h"

namespace uiscript {

// Maps a dialog's name to the function that makes it, and takes a snapshot of a property sheet's
// pages. The table is built once, on the first call of dialogs(), and openDialog() searches it for
// an exact name. Its null result has two meanings, an unknown name or arguments the dialog
// refused, so a caller that must tell them apart has to search the table itself.
const std::vector<DialogEntry>& dialogs() {
    static const std::vector<DialogEntry> table = {
        {"calendar", open<CalendarDialog>},
        {"gallery", open<GalleryDialog>},
        {"history", open<HistoryDialog>},
        {"pagesetup-preview", open<PageSetupPreviewDialog>},
        {"about", openAbout},
        {"page-setup", openPageSetup},
        {"named-settings", openNamedSettings},
        {"page-definition", openPageDefinition},
        {"print", [](const DialogArguments& a) { return openForApplication(a, runPrint); }},
    };
    return table;
}

std::unique_ptr<Openable> openDialog(std::string_view name, const DialogArguments& arguments) {
    for (const DialogEntry& entry : dialogs())
        if (name == entry.name) return entry.make(arguments);
    return nullptr;
}

std::vector<PageInfo> sheetPages(CWnd* window) {
    std::vector<PageInfo> out;
    // A null window also ends up here as a null sheet and gives an empty list.
    auto* sheet = dynamic_cast<CPropertySheet*>(window);
    if (sheet == nullptr) return out;
    for (int i = 0; i < sheet->GetPageCount(); ++i) {
        CPropertyPage* page = sheet->GetPage(i);
        PageInfo info;
        info.created = page != nullptr && page->GetSafeHwnd() != nullptr;
        // A page without a window keeps an empty caption.
        if (info.created) info.caption = page->windowText();
        info.active = sheet->GetActiveIndex() == i;
        out.push_back(std::move(info));
    }
    return out;
}

}  // namespace uiscript
