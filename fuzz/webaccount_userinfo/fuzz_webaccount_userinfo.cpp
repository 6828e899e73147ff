// A user information reply of any bytes, read as the sign-in workflow reads it: elements found by
// plain text, then each value unescaped. Unescaping never makes a text longer, and the values
// found lie inside the reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/text.h"
#include "user_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string reply =
        platform::utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
    const auto info = webaccount::ExtractElement(reply, u"userinfo");
    if (info.size() > reply.size()) std::abort();
    for (const char16_t* name :
         {u"company_name", u"email", u"recovery", u"first_name", u"last_name", u"plan_id"}) {
        const auto value = webaccount::ExtractElement(info, name);
        if (value.size() > info.size()) std::abort();
        if (webaccount::XmlUnescape(value).size() > value.size()) std::abort();
    }
    if (webaccount::XmlUnescape(reply).size() > reply.size()) std::abort();
    return 0;
}
