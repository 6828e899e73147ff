#pragma once
// Reading the service's user information reply: a plain text search, no XML parser, as the
// service's replies are small and flat.
#include <string>
#include <string_view>

namespace webaccount {

// Replaces &lt; &gt; &amp; &apos; &quot; and decimal references "&#digits;" by their
// characters. An "&" that starts none of these stays, and so does a reference to 0, to a
// surrogate or past U+10FFFF.
std::u16string XmlUnescape(std::u16string_view text);

// The text between "<name>" and the first "</name>" after it, searched from the start of
// `text`; empty when either tag is missing. Nothing is unescaped.
std::u16string ExtractElement(std::u16string_view text, std::u16string_view name);

}  // namespace webaccount
