#pragma once
// How the result codes of several steps become the one code an operation answers.
//
// The codes are sequential values (0x02010001, 0x02010002, ...), not bits: the OR of two of them
// is another code or none at all, so codes are never OR-ed. The rule:
// - an abort wins over any failure: the application asked the operation to stop and must learn
//   that it did (an abort ends the operation, so nothing follows it);
// - otherwise the first failure is kept: it names the step that went wrong, and later failures
//   mostly follow from it.
#include "drawkit/types.h"

namespace drawkit {

// The code of the steps so far (`kept`) combined with the next step's code.
[[nodiscard]] constexpr int combineResults(int kept, int next) noexcept {
    if (next == DKERR_ABORTED) return next;
    return kept != 0 ? kept : next;
}

// True when the code ends the whole operation rather than one step of it.
[[nodiscard]] constexpr bool stopsOperation(int code) noexcept { return code == DKERR_ABORTED; }

}  // namespace drawkit
