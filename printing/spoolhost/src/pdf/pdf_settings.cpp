/*
 * Turns the raw bytes of a job's PDF options into a fixed block, four strings and a string list,
 * and later plays them into the writer's settings object. Load runs first and rebuilds all three
 * from the payload, reading offsets and counts from the zero-padded block but string text from the
 * payload itself. Apply only reads that state, so it can run again without a new Load.
 */
#include "pdf/pdf_settings.h"

#include <algorithm>
#include <optional>

#include "platform/base/byte_io.h"
#include "platform/base/text.h"
#include "platform/com/bstr.h"
#include "platform/pdfwriter/pdf_writer.h"

namespace spoolhost {
namespace {

using platform::com::bstrOf;
using platform::com::UniqueBstr;
using platform::pdfwriter::IPdfWriterSettings;

// The zero-terminated 16-bit string at `offset`, when it ends inside `limit` bytes.
std::optional<std::u16string> stringAt(std::span<const BYTE> bytes, std::size_t offset,
                                       std::size_t limit) {
    std::u16string text;
    // Two whole bytes must remain before each read, so an offset at or past the limit yields
    // nullopt, not an empty string.
    for (std::size_t at = offset; at + 2 <= limit; at += 2) {
        const char16_t c = platform::u16At(bytes, at);
        if (c == 0) return text;
        text.push_back(c);
    }
    return std::nullopt;
}

// The seventeen values at 544 and the options they set, in order.
using ValueSetter = HRESULT (IPdfWriterSettings::*)(INT);
constexpr ValueSetter kValueSetters[] = {
    &IPdfWriterSettings::setValue21, &IPdfWriterSettings::setValue23,
    &IPdfWriterSettings::setValue37, &IPdfWriterSettings::setValue39,
    &IPdfWriterSettings::setValue41, &IPdfWriterSettings::setValue43,
    &IPdfWriterSettings::setValue45, &IPdfWriterSettings::setValue47,
    &IPdfWriterSettings::setValue49, &IPdfWriterSettings::setValue51,
    &IPdfWriterSettings::setValue53, &IPdfWriterSettings::setValue75,
    &IPdfWriterSettings::setValue83, &IPdfWriterSettings::setValue85,
    &IPdfWriterSettings::setValue87, &IPdfWriterSettings::setValue89,
    &IPdfWriterSettings::setValue91};
// Seventeen setters of 4 bytes each fill the 68 bytes from 544 up to 612; a setter added or
// dropped alone stops the build.
static_assert(std::size(kValueSetters) * 4 == CPDFSettings::kListCount - CPDFSettings::kValues);

}  // namespace

void CPDFSettings::Reset() {
    m_block.fill(0);
    for (auto& s : m_strings) s.clear();
    m_list.clear();
}

LONG CPDFSettings::Value(std::size_t offset) const { return platform::i32At(m_block, offset); }

void CPDFSettings::Load(std::span<const BYTE> payload) {
    Reset();
    std::copy_n(payload.begin(), std::min(payload.size(), kBlockSize), m_block.begin());
    // Strings must lie inside both the bytes that arrived and the size the block states.
    const std::size_t limit =
        std::min<std::size_t>(payload.size(), platform::u32At(payload, kTotalSize));
    for (std::size_t i = 0; i < kStringCount; ++i) {
        const std::size_t offset = platform::u32At(m_block, kStrings + 4 * i);
        if (offset == 0) continue;  // no string
        // A string that runs past the limit becomes empty instead of being cut short.
        m_strings[i] = stringAt(payload, offset, limit).value_or(std::u16string());
    }
    std::span<BYTE> block(m_block);
    if (Value(kListFlag) != 0) {
        const LONG count = Value(kListCount);
        std::size_t at = platform::u32At(m_block, kListOffset);
        // Entries lie back to back: "AB" at 1168 takes 6 bytes with its terminator, so the next
        // starts at 1174. A negative count reads nothing, and a count too large ends at the first
        // entry that does not finish inside the limit.
        while (static_cast<LONG>(m_list.size()) < count) {
            auto text = stringAt(payload, at, limit);
            if (!text) break;
            at += 2 * (text->size() + 1);
            m_list.push_back(std::move(*text));
        }
    }
    // The block is corrected to match what was kept: if 5 entries are stated and 3 fit, the count
    // becomes 3. Apply reads the flag from the block, so it must not stay set over an empty list.
    platform::putU32(block, kListCount, static_cast<DWORD>(m_list.size()));
    if (m_list.empty()) platform::putU32(block, kListFlag, 0);
}

HRESULT CPDFSettings::Apply(IPdfWriterSettings* settings) const {
    if (settings == nullptr) return 0;
    const auto text = [&](std::size_t offset) {
        const auto* first = reinterpret_cast<const char*>(m_block.data() + offset);
        // The search stops at 260 bytes, so a field without a terminator is taken whole and never
        // runs into the next field.
        const std::string_view bytes(first, std::find(first, first + kTextSize, '\0') - first);
        return bstrOf(platform::cp1252ToUtf16(bytes));
    };
    settings->setText9(text(kText9).get());
    settings->setString11(bstrOf(m_strings[0]).get());
    settings->setString13(bstrOf(m_strings[1]).get());
    settings->setString15(bstrOf(m_strings[2]).get());
    settings->setOutputTarget(bstrOf(m_strings[kOutputTargetString]).get());
    settings->setValue17(Value(kValue17));
    settings->setText19(text(kText19).get());
    for (std::size_t i = 0; i < std::size(kValueSetters); ++i)
        (settings->*kValueSetters[i])(Value(kValues + 4 * i));
    settings->setListFlag95(Value(kListFlag));
    // The list holds borrowed pointers; the owners must live until setList93 has returned.
    std::vector<UniqueBstr> owners;
    std::vector<BSTR> list;
    for (const auto& s : m_list) {
        owners.push_back(bstrOf(s));
        list.push_back(owners.back().get());
    }
    settings->setList93(static_cast<INT>(list.size()), list.empty() ? nullptr : list.data());
    settings->setValue114(Value(kValue114));
    settings->setText116(text(kText116).get());
    settings->setText118(text(kText118).get());
    settings->setValue120(Value(kValue120));
    settings->setValue122(Value(kValue122));
    settings->setValue124(Value(kValue124));
    settings->setValue81(Value(kValue81));
    return settings->setValue126(Value(kValue126));
}

}  // namespace spoolhost
