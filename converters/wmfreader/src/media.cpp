#include "media.h"

#include "platform/base/library.h"
#include "platform/base/paths.h"

namespace wmfreader {
namespace {

using Entries = const MediaEntries* (*)();

const MediaEntries* loadMedia() {
    // A program linked with the library (the tests) has the entries already.
    if (auto* linked = reinterpret_cast<Entries>(platform::linkedSymbol(kMediaEntriesName)))
        return linked();
    const auto folder = platform::moduleFolder(reinterpret_cast<const void*>(&loadMedia));
    if (folder.empty()) return nullptr;
    auto library = platform::Library::open(folder / WMFREADER_MEDIA_FILE);
    if (!library) return nullptr;
    const auto entries = reinterpret_cast<Entries>(library->symbol(kMediaEntriesName));
    if (entries == nullptr) return nullptr;
    // Fonts and decoders stay loaded for the rest of the process, as if linked.
    library->keepLoaded();
    return entries();
}

}  // namespace

const MediaEntries* media() {
    static const MediaEntries* const entries = loadMedia();
    return entries;
}

}  // namespace wmfreader
