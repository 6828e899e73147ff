// The table of dialogs uiscript opens: one line each.
#include "dialogs.h"

#include "calendar.h"
#include "gallery.h"
#include "history.h"
#include "pagesetup_preview.h"

namespace uiscript {

const std::vector<DialogEntry>& dialogs() {
    // Built on the first call and kept until the program ends, so the returned reference and its
    // entries stay valid.
    static const std::vector<DialogEntry> table = {
        {"calendar", open<CalendarDialog>},
        {"gallery", open<GalleryDialog>},
        {"history", open<HistoryDialog>},
        {"pagesetup-preview", open<PageSetupPreviewDialog>},
    };
    return table;
}

// Each call makes a new dialog that the caller owns; names must match exactly, and an unknown one
// gives null.
std::unique_ptr<Openable> openDialog(std::string_view name) {
    for (const DialogEntry& entry : dialogs())
        if (name == entry.name) return entry.make();
    return nullptr;
}

}  // namespace uiscript
