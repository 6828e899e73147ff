/*
 * Answers the calls the dictionary tool makes on its host. GetText hands out the one text the site
 * was built with, and the two span setters keep what the tool reports so that the program can
 * print it later. Cookies are handed out but not checked, so one site serves one connection.
 */
#include "host_site.h"

#include "lexitool/dictionary/tool_buffer.h"

namespace lexihost {

using lexitool::dictionary::kLanguageEnglish;
using lexitool::dictionary::kToolBufferType;
using lexitool::dictionary::qyToolBuffer;

constexpr std::uint32_t kCookie = 1;

std::int32_t HostSite::Advise(std::uint32_t, std::uint32_t* cookie, const std::uint32_t*) {
    *cookie = kCookie;
    return 0;
}

std::int32_t HostSite::Trigger(std::uint32_t, std::uint32_t*) { return 0; }
std::int32_t HostSite::Unadvise(std::uint32_t) { return 0; }

std::int32_t HostSite::GetText(std::uint32_t, std::uint32_t, qyToolBuffer* buffer, std::uint32_t*,
                               std::uint32_t*, std::uint32_t*) {
    // An empty text, as in a search run, is refused with 1 and leaves the buffer untouched.
    if (buffer == nullptr || m_text.empty()) return 1;
    // Sizes are in bytes, two for each UTF-16 unit: "word" gives 8, with no terminator counted.
    const auto bytes = static_cast<std::int32_t>(m_text.size() * 2);
    const qyToolBuffer text(m_text.data(), 1, bytes, bytes, kToolBufferType, kLanguageEnglish,
                            m_country);
    return buffer->Assign(text);
}

std::int32_t HostSite::SetSpanStart(std::uint32_t, std::int32_t bytesToEnd) {
    m_spanStart = bytesToEnd;
    return 0;
}

std::int32_t HostSite::SetSpanLength(std::uint32_t, std::int32_t length, std::int32_t,
                                     std::int32_t) {
    m_spanLength = length;
    return 0;
}

HRESULT HostRegistrar::QueryInterface(REFIID riid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (riid != IID_IUnknown && riid != lexitool::dictionary::IID_qyToolRegistrar) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = this;
    return S_OK;
}

}  // namespace lexihost
