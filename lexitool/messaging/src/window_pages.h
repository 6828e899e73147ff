#pragma once
// Where the message windows' pages come from: a workflow asset of the window's name when the
// product's workflow has one, else the file in the language folder's "QMXUI/" folder.
#include <functional>
#include <string>
#include <string_view>

namespace VTRQMX {

enum class MessageWindowKind { Center, Archive, Message };

struct MessageWindowPage {
    const char* window_name;
    const char* asset_name;
    const char* file_name;
};

MessageWindowPage MessageWindowPageOf(MessageWindowKind kind);

// The asset path for an asset name; empty when the workflow has none.
using AssetPathLookup = std::function<std::string(const std::string& name)>;

// The page location of a window. `page` is the message window's page ("name?query", empty for the
// default); `message_id` the message shown (message and archive windows). An unresolved message
// window shows "about:blank".
std::string MessageWindowLocation(MessageWindowKind kind, std::string_view page,
                                  std::string_view message_id, const AssetPathLookup& asset_path,
                                  std::string_view language_folder);

}  // namespace VTRQMX
