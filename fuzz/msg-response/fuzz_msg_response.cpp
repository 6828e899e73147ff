// Server responses from any text, processed into a private cache tree: whatever the response
// names, nothing may appear outside the tree. Inputs with an address are skipped, so nothing is
// fetched.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "message_storage_info.h"
#include "msg_extractor.h"
#include "platform/registry/store_control.h"

namespace {

// Parses the input as XML and has a message extractor process it against one World, which holds
// the storage, the store and the token values. The World is built on the first input that parses
// and lives until the process exits, so what one input leaves in the tree is still there for the
// next. After each processed response the folders around the cache are listed, and a stray entry
// aborts through check.
void check(bool condition) {
    if (!condition) std::abort();
}

class Tokens : public WTokenValueProvider {
public:
    bool GetTokenValue(const char* name, WStringEx& value) override {
        const std::string token = name;
        value = token == "SourceID" ? "PRD" : token == "LangCode" ? "EN" : "";
        return true;
    }
};

struct World {
    std::filesystem::path root;
    CMessageStorageInfo storage;
    VTRQMX::CMsgXMLHandler store;
    Tokens tokens;

    World() {
        platform::registry::useMemoryStore();
        root =
            std::filesystem::temp_directory_path() / ("msg-response-" + std::to_string(::getpid()));
        // Creating the deepest folder also makes "tree" and the root, which checkNothingOutside
        // lists without testing that they exist.
        std::filesystem::create_directories(root / "tree" / "outside");
        ::setenv("FLARION_DATA_DIR", (root / "tree" / "data").c_str(), 1);
        ::setenv("FLARION_RUNTIME_DIR", (root / "tree" / "run").c_str(), 1);
        storage.Init("Software\\Veltrane\\Writer", WTokenReplacer(&tokens));
    }
};

World& world() {
    static World instance;
    return instance;
}

// Only the tree's own three folders may appear beside each other, and "outside" stays empty.
void checkNothingOutside(const World& w) {
    for (const auto& entry : std::filesystem::directory_iterator(w.root / "tree")) {
        const auto name = entry.path().filename().string();
        check(name == "data" || name == "run" || name == "outside");
    }
    check(std::filesystem::is_empty(w.root / "tree" / "outside"));
    // This catches a path that climbs further: from "data", "../x" lands in "tree" and fails the
    // loop above, while "../../x" lands here in the root.
    for (const auto& entry : std::filesystem::directory_iterator(w.root)) {
        check(entry.path().filename() == "tree");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find("://") != std::string::npos) return 0;
    auto document = XmlDocument::loadText(text);
    if (!document) return 0;
    World& w = world();
    VTRQMX::CMsgExtractor extractor;
    extractor.SetStore(&w.store);
    // The length picks the mode here and the preload flag below, so no input bytes are spent on
    // them: 6 bytes give mode 0 with preload, 7 give mode 1 without.
    extractor.SetRetrievalMode(static_cast<std::int32_t>(size % 2));
    extractor.SetStorageList({&w.storage});
    const bool preload = size % 3 == 0;
    const ExchangeResult result = extractor.ProcessResponse(*document, preload, false, true);
    // The cache number is saved and selected only after a response that succeeded and was no
    // preload.
    if (result.Succeeded() && !preload) {
        w.storage.SaveCacheNumber(false);
        w.storage.SelectCacheNumber(false);
    }
    checkNothingOutside(w);
    return 0;
}
