// Entry markup from the dictionary engine turned into an HTML fragment.
//
// Input: the first 12 bytes pick the section settings (bit 0 shown, the rest the palette
// index); the rest is the entry, UTF-8. The fragment must be finite and hold no "<" the
// transform did not make: every tag in it is one of the few the transform writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "entry_html.h"
#include "platform/base/text.h"

namespace {

bool madeTag(std::u16string_view tag) {
    for (const std::u16string_view allowed :
         {u"<SPAN STYLE=", u"</SPAN>", u"<B>", u"</B>", u"<I>", u"</I>", u"<SMALL>", u"</SMALL>",
          u"<SUP>", u"</SUP>", u"<SUB>", u"</SUB>", u"<BR>", u"<A HREF=\"", u"</A>"}) {
        if (tag.starts_with(allowed)) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lexitool::dictionary;
    if (size < 12 || size > 16384) {
        return 0;
    }
    SectionSettings settings;
    for (std::size_t i = 0; i < 12; ++i) {
        settings[i] = ((data[i] & 1u) << 16) | (data[i] >> 1);
    }
    const std::u16string entry = platform::utf8ToUtf16(
        std::string_view(reinterpret_cast<const char*>(data) + 12, size - 12));
    const auto fragment = TransformEntry(entry, settings);
    if (!fragment) {
        return 0;
    }
    if (fragment->size() > 4096 + entry.size() * 512) std::abort();
    for (std::size_t at = fragment->find(u'<'); at != std::u16string::npos;
         at = fragment->find(u'<', at + 1)) {
        if (!madeTag(std::u16string_view(*fragment).substr(at))) std::abort();
    }
    return 0;
}
