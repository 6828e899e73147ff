/*
 * Builds the address a message window opens. MessageWindowPageOf supplies the fixed names for the
 * window's kind, resolvePage turns a name into a location, and MessageWindowLocation adds the
 * query. No state is kept between calls.
 */
#include "window_pages.h"

namespace VTRQMX {

namespace {

constexpr const char* kPagesFolder = "QMXUI/";

// An empty `asset_path` function counts as an asset that was not found. `language_folder` must end
// in its separator, because the parts are joined as they stand; when it is empty too, the answer
// is empty.
std::string resolvePage(const std::string& asset, const std::string& file,
                        const AssetPathLookup& asset_path, std::string_view language_folder) {
    std::string location = asset_path ? asset_path(asset) : std::string();
    if (location.empty() && !language_folder.empty()) {
        location = std::string(language_folder) + kPagesFolder + file;
    }
    return location;
}

}  // namespace

MessageWindowPage MessageWindowPageOf(MessageWindowKind kind) {
    switch (kind) {
        case MessageWindowKind::Archive:
            return {"Archive", "msgarchive", "MsgArchive.htm"};
        case MessageWindowKind::Message:
            return {"MsgWnd", "msgcenter", "MsgCenter.htm"};
        case MessageWindowKind::Center:
            break;
    }
    return {"Center", "msgcenter", "MsgCenter.htm"};
}

std::string MessageWindowLocation(MessageWindowKind kind, std::string_view page,
                                  std::string_view message_id, const AssetPathLookup& asset_path,
                                  std::string_view language_folder) {
    const MessageWindowPage names = MessageWindowPageOf(kind);
    switch (kind) {
        case MessageWindowKind::Center:
            return resolvePage(names.asset_name, names.file_name, asset_path, language_folder);
        case MessageWindowKind::Archive: {
            std::string location =
                resolvePage(names.asset_name, names.file_name, asset_path, language_folder);
            if (!message_id.empty()) location += "?msgid=" + std::string(message_id);
            return location;
        }
        case MessageWindowKind::Message:
            break;
    }
    // A page name from the caller serves as both asset name and file name. Page "Offer.htm?x=1"
    // with id "7" splits into "Offer.htm" and "?x=1", and from the language folder ends as
    // "Offer.htm?x=1&msgid=7"; an empty page ends as "MsgCenter.htm?msgid=7".
    const auto question = page.find('?');
    const std::string name(page.substr(0, question));
    const std::string query(question == std::string_view::npos ? std::string_view()
                                                               : page.substr(question));
    std::string location =
        resolvePage(name.empty() ? names.asset_name : name, name.empty() ? names.file_name : name,
                    asset_path, language_folder);
    if (location.empty()) return "about:blank";
    return location + query + (query.empty() ? "?msgid=" : "&msgid=") + std::string(message_id);
}

}  // namespace VTRQMX
