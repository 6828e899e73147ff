// messaging_merge DATA_DIR RESPONSE: merges the response's messages into the Messages.xml of the
// product's common messages folder under DATA_DIR (a preload response: no folder refresh), the
// way one exchange does, and exits 0 when that succeeded.
#include <cstdlib>
#include <iostream>
#include <string>

#include "message_storage_info.h"
#include "msg_extractor.h"
#include "platform/registry/store_control.h"

namespace {

class Tokens : public WTokenValueProvider {
public:
    bool GetTokenValue(const char* name, WStringEx& value) override {
        const std::string token = name;
        value = token == "SourceID" ? "PRD" : token == "LangCode" ? "EN" : "";
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: messaging_merge DATA_DIR RESPONSE\n";
        return 2;
    }
    ::setenv("FLARION_DATA_DIR", argv[1], 1);
    platform::registry::useMemoryStore();
    Tokens tokens;
    CMessageStorageInfo storage;
    storage.Init("Software\\Veltrane\\Writer", WTokenReplacer(&tokens));
    XmlDocument response;
    if (!CreateAndLoadXmlFile(response, argv[2]).Succeeded()) return 1;
    VTRQMX::CMsgXMLHandler store;
    VTRQMX::CMsgExtractor extractor;
    extractor.SetStore(&store);
    extractor.SetStorageList({&storage});
    const ExchangeResult result = extractor.ProcessResponse(response, true, false, false);
    if (!result.Succeeded()) std::cerr << result.GetText().c_str() << "\n";
    return result.Succeeded() ? 0 : 1;
}
