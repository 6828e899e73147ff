#pragma once
// The PDF options of a job: the payload of preamble code 176, kept for the job and handed to the
// PDF writer's settings object when the PDF document opens.
//
// The block is 1168 bytes of fixed fields followed by 16-bit strings that its offsets point to.
// Only what the payload really holds is kept: a short payload leaves the rest of the block zero,
// and a string or list entry counts only when it ends (with its terminator) inside both the
// payload and the size the block states.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace platform::pdfwriter {
class IPdfWriterSettings;
}

namespace spoolhost {

class CPDFSettings {
public:
    static constexpr std::size_t kBlockSize = 1168;
    static constexpr std::size_t kTextSize = 260;
    // Field offsets from the start of the payload.
    static constexpr std::size_t kTotalSize = 0;
    static constexpr std::size_t kText9 = 4;
    static constexpr std::size_t kStrings = 264;  // four offsets: options 11, 13, 15, target
    static constexpr std::size_t kValue17 = 280;
    static constexpr std::size_t kText19 = 284;
    static constexpr std::size_t kValues = 544;  // seventeen values
    static constexpr std::size_t kListCount = 612;
    static constexpr std::size_t kListOffset = 616;
    static constexpr std::size_t kListFlag = 620;
    static constexpr std::size_t kValue81 = 624;
    static constexpr std::size_t kText116 = 628;
    static constexpr std::size_t kText118 = 888;
    static constexpr std::size_t kValue114 = 1148;
    static constexpr std::size_t kValue120 = 1152;
    static constexpr std::size_t kValue122 = 1156;
    static constexpr std::size_t kValue124 = 1160;
    static constexpr std::size_t kValue126 = 1164;
    static constexpr std::size_t kStringCount = 4;
    static constexpr std::size_t kOutputTargetString = 3;

    // Replaces everything with the payload's values.
    void Load(std::span<const BYTE> payload);
    // Back to an empty block: what a job without code 176 runs with.
    void Reset();
    // Sets every option of `settings` in the writer's order; the answer of the last call, or 0
    // without a settings object.
    HRESULT Apply(platform::pdfwriter::IPdfWriterSettings* settings) const;

    const std::array<BYTE, kBlockSize>& Block() const { return m_block; }
    LONG Value(std::size_t offset) const;
    const std::u16string& String(std::size_t index) const { return m_strings.at(index); }
    const std::u16string& OutputTarget() const { return m_strings[kOutputTargetString]; }
    const std::vector<std::u16string>& List() const { return m_list; }

private:
    std::array<BYTE, kBlockSize> m_block{};
    std::array<std::u16string, kStringCount> m_strings;
    std::vector<std::u16string> m_list;
};

}  // namespace spoolhost
