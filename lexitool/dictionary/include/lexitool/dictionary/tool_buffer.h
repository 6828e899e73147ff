#pragma once
// The text buffer shared with the writing-tools host: UTF-16 text with its type word and the
// language and country it is written in. The host passes pointers to it, so the field order is
// fixed; the record has the natural layout of a 64-bit build.
#include <cstdint>

namespace lexitool::dictionary {

// Two ASCII letters, the first in the low byte.
constexpr std::uint16_t LetterPair(char first, char second) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(first) |
                                      static_cast<std::uint8_t>(second) << 8);
}
inline constexpr std::uint16_t kLanguageEnglish = LetterPair('E', 'N');
inline constexpr std::uint16_t kCountryUS = LetterPair('U', 'S');
inline constexpr std::uint16_t kCountryUK = LetterPair('U', 'K');
// The type word of every buffer the tool builds.
inline constexpr std::uint32_t kToolBufferType = 0x20;

class qyToolBuffer {
public:
    // An owned buffer (external 0) takes a zeroed block of `capacity` bytes from the task
    // allocator and copies `length` bytes of `data` into it, growing to `length` when that is
    // larger; an external one (external 1) only points at the caller's memory.
    qyToolBuffer(const void* data, std::int32_t external, std::int32_t capacity,
                 std::int32_t length, std::uint32_t type, std::uint16_t language,
                 std::uint16_t country);
    qyToolBuffer(const qyToolBuffer& other);
    qyToolBuffer& operator=(const qyToolBuffer&) = delete;
    ~qyToolBuffer();

    // Copies type, language, country and text from `source`; 1 when a block could not be had
    // (the buffer is then cleared), else 0. An external buffer takes at most its capacity.
    int Assign(const qyToolBuffer& source);
    // Replaces the text with `count` bytes; 1 when a block could not be had.
    int SetData(const void* bytes, std::int32_t count);

    void* Data() const { return m_data; }
    std::int32_t Length() const { return m_length; }
    std::int32_t Capacity() const { return m_capacity; }
    bool External() const { return m_external != 0; }
    std::uint32_t Type() const { return m_type; }
    // Kept within [0, capacity].
    void SetLength(std::int32_t length);
    std::uint16_t Language() const { return m_language; }
    std::uint16_t Country() const { return m_country; }

private:
    friend struct qyToolBufferLayout;
    void freeOwned();

    void* m_data = nullptr;
    std::int32_t m_external = 0;
    std::int32_t m_capacity = 0;
    std::int32_t m_length = 0;
    std::uint32_t m_type = 0;
    std::uint16_t m_language = 0;
    std::uint16_t m_country = 0;
};
static_assert(sizeof(qyToolBuffer) == 32);

}  // namespace lexitool::dictionary
