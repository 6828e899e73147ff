// Token expansion of any template with provider values taken from the input. Lines of the form
// "name=value" before a line "--" define the provider; the rest is the template. The expansion
// must end within its limits and the buffer form must agree with the string form.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "stringex/WTokenReplacer.h"

namespace {

class ListProvider : public WTokenValueProvider {
public:
    std::vector<std::pair<std::string, std::string>> values;
    bool GetTokenValue(const char* name, WStringEx& value) override {
        value.Empty();
        for (const auto& [key, text] : values) {
            if (TokenNameEquals(key.c_str(), name)) {
                value = text.c_str();
                return true;
            }
        }
        return AskNext(name, value);
    }
};

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    input = input.substr(0, std::strlen(input.c_str()));  // texts end at their first NUL
    ListProvider provider;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = input.find('\n', at);
        if (end == std::string::npos) break;
        const std::string line = input.substr(at, end - at);
        at = end + 1;
        if (line == "--") break;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        provider.values.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    const std::string templ = at <= input.size() ? input.substr(at) : std::string();
    const WTokenReplacer replacer(&provider);
    const WStringEx result = replacer.Expand(templ.c_str());
    check(static_cast<std::size_t>(result.GetLength()) <=
          std::max(templ.size(), WTokenReplacer::kMaxExpandedBytes));

    std::vector<char> buffer(templ.size() + 1 + 16);
    std::memcpy(buffer.data(), templ.c_str(), templ.size() + 1);
    DWORD capacity = static_cast<DWORD>(buffer.size());
    const bool fitted = replacer.ExpandInBuffer(buffer.data(), &capacity);
    if (fitted) {
        check(std::strcmp(buffer.data(), result.c_str()) == 0);
    } else {
        check(capacity == static_cast<DWORD>(result.GetLength()));
    }

    WStringEx s(templ.c_str());
    s.Replace("<", "<<");
    s.Trim();
    s.Insert(s.GetLength() / 2, "x");
    check(s.Find("x") >= 0);
    return 0;
}
