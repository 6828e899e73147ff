/*
 * Declares the two objects a host offers the tool: a site that supplies one text and remembers the
 * reported span, and a registrar that accepts every registration. Neither frees itself, so whoever
 * creates them must keep them until the tool has been released.
 */
#pragma once
// The host's side of the tool: the site it gives the tool and the registrar the module signs in
// at.
#include <cstdint>
#include <string>

#include "lexitool/dictionary/tool_interface.h"

namespace lexihost {

class HostSite : public lexitool::dictionary::qyToolSite {
public:
    HostSite(std::u16string text, std::uint16_t country)
        : m_text(std::move(text)), m_country(country) {}

    std::int32_t Advise(std::uint32_t toolId, std::uint32_t* cookie,
                        const std::uint32_t* request) override;
    std::int32_t Trigger(std::uint32_t cookie, std::uint32_t* scratch) override;
    std::int32_t Unadvise(std::uint32_t cookie) override;
    // The interface demands these slots; they answer 0 and do nothing.
    std::int32_t HostSlot3() override { return 0; }
    std::int32_t HostSlot4() override { return 0; }
    std::int32_t HostSlot5() override { return 0; }
    std::int32_t HostSlot6() override { return 0; }
    // The text under the host's cursor in its dialect.
    std::int32_t GetText(std::uint32_t cookie, std::uint32_t zero,
                         lexitool::dictionary::qyToolBuffer* buffer, std::uint32_t*, std::uint32_t*,
                         std::uint32_t*) override;
    std::int32_t SetSpanStart(std::uint32_t cookie, std::int32_t bytesToEnd) override;
    std::int32_t SetSpanLength(std::uint32_t cookie, std::int32_t length, std::int32_t,
                               std::int32_t) override;

    std::int32_t spanStart() const { return m_spanStart; }
    std::int32_t spanLength() const { return m_spanLength; }

private:
    std::u16string m_text;
    std::uint16_t m_country;
    // Both span fields stay -1 until the tool reports a value, which keeps "not reported" apart
    // from a reported 0.
    std::int32_t m_spanStart = -1;
    std::int32_t m_spanLength = -1;
};

class HostRegistrar : public lexitool::dictionary::qyToolRegistrar {
public:
    HRESULT QueryInterface(REFIID riid, void** out) override;
    // The counts are fixed numbers: no Release ever deletes the object, which may therefore live
    // on the stack.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    std::int32_t Register(const std::uint32_t*, const BYTE*) override { return 0; }
};

}  // namespace lexihost
