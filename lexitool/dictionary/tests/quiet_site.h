/*
 * Stands in for the host in tests: it holds no state of its own, so one object can serve several
 * callers, and a call's answer doesn't depend on earlier calls.
 */
#pragma once
// A host site that accepts every request and has no text to give.
#include <cstdint>

#include "lexitool/dictionary/tool_interface.h"

namespace dictionary_test {

using lexitool::dictionary::qyToolBuffer;
using lexitool::dictionary::qyToolSite;

class QuietSite : public qyToolSite {
public:
    // The cookie is written without a check, so the caller must pass a valid pointer.
    std::int32_t Advise(std::uint32_t, std::uint32_t* cookie, const std::uint32_t*) override {
        *cookie = 7;
        return 0;
    }
    std::int32_t Trigger(std::uint32_t, std::uint32_t*) override { return 0; }
    std::int32_t Unadvise(std::uint32_t) override { return 0; }
    std::int32_t HostSlot3() override { return 0; }
    std::int32_t HostSlot4() override { return 0; }
    std::int32_t HostSlot5() override { return 0; }
    std::int32_t HostSlot6() override { return 0; }
    std::int32_t GetText(std::uint32_t, std::uint32_t, qyToolBuffer*, std::uint32_t*,
                         std::uint32_t*, std::uint32_t*) override {
        // Unlike the other calls, this answers 1, and the buffer and the three out values stay as
        // the caller left them.
        return 1;
    }
    std::int32_t SetSpanStart(std::uint32_t, std::int32_t) override { return 0; }
    std::int32_t SetSpanLength(std::uint32_t, std::int32_t, std::int32_t, std::int32_t) override {
        return 0;
    }
};

}  // namespace dictionary_test
