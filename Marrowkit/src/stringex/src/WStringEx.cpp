/*
 * Operations that may lengthen the text build the result in a fresh buffer and hand it to adopt,
 * the one place that frees an old buffer. Since allocate, which can throw, runs before that swap,
 * a failed call leaves the string unchanged. Trimming, case conversion, Remove and a shrinking
 * Replace write in place instead, so capacity may exceed what the text needs. The length is not
 * stored: it is measured up to the first NUL whenever it is needed.
 */
#include "stringex/WStringEx.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The one shared empty text; never written and never freed.
char g_empty_text[1] = {'\0'};

// `size` counts the terminator, so the longest text is one byte shorter than the largest int and
// GetLength can return it without overflow.
char* allocate(std::size_t size) {
    // Lengths are int in the interface: refuse what it cannot index.
    if (size == 0 || size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw WStringEx::kNotEnoughMemory;
    }
    auto* buffer = static_cast<char*>(std::malloc(size));
    if (buffer == nullptr) throw WStringEx::kNotEnoughMemory;
    return buffer;
}

// A carriage return is not trimmed: TrimRight turns "line\r\n" into "line\r".
bool isTrimSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }

// Upper and lower case ASCII letters lie 32 apart ('a' is 97, 'A' is 65). Bytes of multibyte UTF-8
// sequences fall outside both ranges and pass through unchanged.
char asciiUpper(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch; }
char asciiLower(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch; }

}  // namespace

WStringEx::WStringEx() noexcept : m_buffer(g_empty_text), m_capacity(0) {}

// Delegating to the default constructor first gives adopt a valid old buffer to look at, and
// leaves a destructible empty string if the allocation throws. A null text gives the empty string.
WStringEx::WStringEx(const char* text) : WStringEx() {
    if (text != nullptr) setFromBytes(text, std::strlen(text));
}

WStringEx::WStringEx(char ch, int count) : WStringEx() {
    if (count <= 0) return;
    char* buffer = allocate(static_cast<std::size_t>(count) + 1);
    std::memset(buffer, ch, static_cast<std::size_t>(count));
    buffer[count] = '\0';
    // The capacity counts the terminator: ('x', 3) gives "xxx" with capacity 4.
    adopt(buffer, static_cast<std::size_t>(count) + 1);
}

WStringEx::WStringEx(const WStringEx& other) : WStringEx() {
    setFromBytes(other.m_buffer, std::strlen(other.m_buffer));
}

// Steals the buffer without allocating, then points `other` at the shared text so that its
// destructor does not free the stolen buffer.
WStringEx::WStringEx(WStringEx&& other) noexcept
    : m_buffer(other.m_buffer), m_capacity(other.m_capacity) {
    other.m_buffer = g_empty_text;
    other.m_capacity = 0;
}

WStringEx::~WStringEx() { Empty(); }

WStringEx& WStringEx::operator=(const WStringEx& other) { return Assign(other); }

// The old buffer is freed by adopt. Without the self check, the lines after it would reset this
// very string to empty and leak its buffer.
WStringEx& WStringEx::operator=(WStringEx&& other) noexcept {
    if (this != &other) {
        adopt(other.m_buffer, other.m_capacity);
        other.m_buffer = g_empty_text;
        other.m_capacity = 0;
    }
    return *this;
}

WStringEx& WStringEx::Assign(const char* text) {
    // Catches self-assignment, also through Assign(const WStringEx&), and two strings that both
    // point at the shared empty text.
    if (text == m_buffer) return *this;
    if (text == nullptr || *text == '\0') {
        Empty();
        return *this;
    }
    // `text` may point inside this string's own buffer: setFromBytes copies the bytes before the
    // old buffer is freed.
    setFromBytes(text, std::strlen(text));
    return *this;
}

WStringEx& WStringEx::Assign(const WStringEx& other) { return Assign(other.m_buffer); }

void WStringEx::Empty() noexcept { adopt(g_empty_text, 0); }

void WStringEx::adopt(char* buffer, std::size_t capacity) noexcept {
    // The shared text was never allocated and must not reach free. The second test keeps a buffer
    // alive when it is adopted again by its owner.
    if (m_buffer != g_empty_text && m_buffer != buffer) std::free(m_buffer);
    m_buffer = buffer;
    m_capacity = capacity;
}

// Takes an explicit length because Mid passes slices that have no NUL at their end. Length 0 goes
// back to the shared text instead of allocating one byte.
void WStringEx::setFromBytes(const char* bytes, std::size_t length) {
    if (length == 0) {
        Empty();
        return;
    }
    char* buffer = allocate(length + 1);
    std::memcpy(buffer, bytes, length);
    buffer[length] = '\0';
    adopt(buffer, length + 1);
}

int WStringEx::GetLength() const noexcept { return static_cast<int>(std::strlen(m_buffer)); }

// Orders by byte value, with case significant; null compares as the empty text.
int WStringEx::Compare(const char* text) const noexcept {
    return std::strcmp(m_buffer, text == nullptr ? "" : text);
}

WStringEx& WStringEx::Append(char ch) {
    const char text[2] = {ch, '\0'};
    // A NUL would end the text where it already ends, so appending one changes nothing.
    if (ch == '\0') return *this;
    return Append(text);
}

WStringEx& WStringEx::Append(const WStringEx& other) {
    // Appending a string to itself reads the old buffer: copy it first.
    if (&other == this) {
        const WStringEx copy(other);
        return Append(copy.m_buffer);
    }
    return Append(other.m_buffer);
}

// Allocates and copies the whole text on each call, so building a long text one character at a
// time costs quadratic time.
WStringEx& WStringEx::Append(const char* text) {
    if (text == nullptr || *text == '\0') return *this;
    const std::size_t length = std::strlen(m_buffer);
    const std::size_t extra = std::strlen(text);
    char* buffer = allocate(length + extra + 1);
    std::memcpy(buffer, m_buffer, length);
    std::memcpy(buffer + length, text, extra);
    buffer[length + extra] = '\0';
    adopt(buffer, length + extra + 1);
    return *this;
}

WStringEx operator+(const WStringEx& left, const char* right) {
    WStringEx result(left);
    result.Append(right);
    return result;
}

WStringEx operator+(const char* left, const WStringEx& right) {
    WStringEx result(left);
    result.Append(right);
    return result;
}

WStringEx operator+(const WStringEx& left, const WStringEx& right) {
    WStringEx result(left);
    result.Append(right);
    return result;
}

void WStringEx::Insert(int index, const char* text) {
    if (text == nullptr || *text == '\0') return;
    const std::size_t length = std::strlen(m_buffer);
    // Out-of-range positions are clamped: a negative index inserts at the front, one past the end
    // appends.
    std::size_t at = index < 0 ? 0 : static_cast<std::size_t>(index);
    if (at > length) at = length;
    const std::size_t extra = std::strlen(text);
    char* buffer = allocate(length + extra + 1);
    std::memcpy(buffer, m_buffer, at);
    std::memcpy(buffer + at, text, extra);
    std::memcpy(buffer + at + extra, m_buffer + at, length - at);
    buffer[length + extra] = '\0';
    adopt(buffer, length + extra + 1);
}

// UTF-8 never places an ASCII byte inside a multibyte sequence, so byte searches are safe.
int WStringEx::Find(char ch, int start) const noexcept {
    // Only the bytes before the terminator are searched, so looking for '\0' gives -1, as does a
    // start at or past the end.
    const int length = GetLength();
    if (start < 0) start = 0;
    if (start >= length) return -1;
    const void* hit = std::memchr(m_buffer + start, ch, static_cast<std::size_t>(length - start));
    return hit == nullptr ? -1 : static_cast<int>(static_cast<const char*>(hit) - m_buffer);
}

int WStringEx::Find(const char* text, int start) const noexcept {
    const int length = GetLength();
    if (start < 0) start = 0;
    // An empty needle matches at `start` itself as long as that lies inside the text; in an empty
    // string even that gives -1.
    if (start >= length || text == nullptr) return -1;
    const char* hit = std::strstr(m_buffer + start, text);
    return hit == nullptr ? -1 : static_cast<int>(hit - m_buffer);
}

int WStringEx::ReverseFind(char ch) const noexcept {
    // strrchr would find the terminator and report the length as a hit.
    if (ch == '\0') return -1;
    const char* hit = std::strrchr(m_buffer, ch);
    return hit == nullptr ? -1 : static_cast<int>(hit - m_buffer);
}

int WStringEx::Replace(const char* old_text, const char* new_text) {
    // An empty needle would match at the same place for ever.
    if (old_text == nullptr || *old_text == '\0') return 0;
    if (new_text == nullptr) new_text = "";
    const std::size_t old_length = std::strlen(old_text);
    const std::size_t new_length = std::strlen(new_text);
    int count = 0;
    // First pass: count the matches, left to right and without overlap, so that the result's size
    // is known before anything is written.
    for (const char* p = std::strstr(m_buffer, old_text); p != nullptr;
         p = std::strstr(p + old_length, old_text)) {
        ++count;
    }
    if (count == 0) return 0;
    const std::size_t length = std::strlen(m_buffer);
    // Matches do not overlap, so the subtraction cannot go below zero. Replacing "<X>" by "en" in
    // "<X>-<X>" gives 7 - 2*3 + 2*2 = 5.
    const std::size_t result_length = length - static_cast<std::size_t>(count) * old_length +
                                      static_cast<std::size_t>(count) * new_length;
    // A text that does not shrink gets a new buffer of exactly its size; a shrinking one is
    // rewritten in place (the write position never overtakes the read position).
    char* target = result_length >= length ? allocate(result_length + 1) : m_buffer;
    const char* read = m_buffer;
    char* write = target;
    // Second pass: copy the stretch before each match, then the new text, and go on reading behind
    // the match. Inserted text is not searched again. memmove is needed because source and target
    // overlap when working in place.
    for (const char* hit = std::strstr(read, old_text); hit != nullptr;
         hit = std::strstr(read, old_text)) {
        const std::size_t head = static_cast<std::size_t>(hit - read);
        std::memmove(write, read, head);
        write += head;
        std::memcpy(write, new_text, new_length);
        write += new_length;
        read = hit + old_length;
    }
    // Moves the tail together with its terminator.
    std::memmove(write, read, std::strlen(read) + 1);
    if (target != m_buffer) adopt(target, result_length + 1);
    return count;
}

int WStringEx::Remove(char ch) noexcept {
    // The shared text must not be written, and the loop below ends by storing a NUL.
    if (m_buffer == g_empty_text || ch == '\0') return 0;
    char* write = m_buffer;
    int removed = 0;
    for (const char* read = m_buffer; *read != '\0'; ++read) {
        if (*read == ch) {
            ++removed;
        } else {
            *write++ = *read;
        }
    }
    *write = '\0';
    return removed;
}

WStringEx WStringEx::Left(int count) const { return Mid(0, count); }

WStringEx WStringEx::Right(int count) const {
    const int length = GetLength();
    if (count < 1) return WStringEx();
    // Returning early keeps `length - count` from going negative.
    if (count >= length) return *this;
    return Mid(length - count, count);
}

// A negative start moves to 0 without shortening the count: Mid(-2, 2) of "abcdefg" is "ab".
WStringEx WStringEx::Mid(int start, int count) const {
    const int length = GetLength();
    if (start < 0) start = 0;
    if (count < 0) count = 0;
    if (start >= length) return WStringEx();
    // Comparing with the remaining length avoids the overflow that `start + count` could cause.
    // Mid(5, 10) of "abcdefg" is cut to 7 - 5 = 2 bytes, "fg".
    if (count > length - start) count = length - start;
    WStringEx result;
    result.setFromBytes(m_buffer + start, static_cast<std::size_t>(count));
    return result;
}

void WStringEx::MakeUpper() noexcept {
    if (m_buffer == g_empty_text) return;
    for (char* p = m_buffer; *p != '\0'; ++p) *p = asciiUpper(*p);
}

void WStringEx::MakeLower() noexcept {
    if (m_buffer == g_empty_text) return;
    for (char* p = m_buffer; *p != '\0'; ++p) *p = asciiLower(*p);
}

void WStringEx::TrimLeft() noexcept {
    if (m_buffer == g_empty_text) return;
    std::size_t skip = 0;
    while (isTrimSpace(m_buffer[skip])) ++skip;
    if (skip == 0) return;
    // The + 1 moves the terminator too. The capacity stays as it was.
    std::memmove(m_buffer, m_buffer + skip, std::strlen(m_buffer + skip) + 1);
}

void WStringEx::TrimRight() noexcept {
    if (m_buffer == g_empty_text) return;
    std::size_t length = std::strlen(m_buffer);
    while (length > 0 && isTrimSpace(m_buffer[length - 1])) --length;
    m_buffer[length] = '\0';
}

void WStringEx::Trim() noexcept {
    // Cutting the right end first leaves TrimLeft fewer bytes to move.
    TrimRight();
    TrimLeft();
}

// `minimum_size` is a size in bytes, terminator included. The buffer only grows here, keeping the
// present text: "ab" with a minimum of 16 gets 16 bytes that still read "ab". After writing
// through the pointer, call ReleaseBuffer to make sure the text is terminated.
char* WStringEx::GetBuffer(int minimum_size) {
    const std::size_t wanted = minimum_size < 0 ? 0 : static_cast<std::size_t>(minimum_size);
    if (wanted > m_capacity) {
        char* buffer = allocate(wanted);
        const std::size_t length = std::strlen(m_buffer);
        std::memcpy(buffer, m_buffer, length + 1 <= wanted ? length + 1 : wanted);
        buffer[wanted - 1 < length ? wanted - 1 : length] = '\0';
        adopt(buffer, wanted);
    }
    return m_buffer;
}

void WStringEx::ReleaseBuffer(int length) noexcept {
    if (m_buffer == g_empty_text) return;
    if (length < 0) {
        // Keep the text up to its first NUL, but never read past the buffer.
        const void* nul = std::memchr(m_buffer, '\0', m_capacity);
        // The caller filled the buffer to its last byte, so that byte is given up for the
        // terminator.
        if (nul == nullptr) m_buffer[m_capacity - 1] = '\0';
        return;
    }
    const std::size_t at = static_cast<std::size_t>(length);
    // A length at or past the capacity is cut to the last byte of the buffer.
    m_buffer[at < m_capacity ? at : m_capacity - 1] = '\0';
}

void WStringEx::Format(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list counting;
    // vsnprintf uses up its argument list, so the measuring pass works on a copy and the writing
    // pass on the original.
    va_copy(counting, arguments);
    const int needed = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    // A negative result is a formatting error; like an empty result, it empties the string.
    if (needed <= 0) {
        va_end(arguments);
        Empty();
        return;
    }
    char* buffer = nullptr;
    // The argument list must be closed before the exception leaves the function.
    try {
        buffer = allocate(static_cast<std::size_t>(needed) + 1);
    } catch (...) {
        va_end(arguments);
        throw;
    }
    std::vsnprintf(buffer, static_cast<std::size_t>(needed) + 1, format, arguments);
    va_end(arguments);
    // The old text is freed only after formatting, so the arguments may include this string's own
    // c_str().
    adopt(buffer, static_cast<std::size_t>(needed) + 1);
}

bool TokenNameEquals(const char* a, const char* b) noexcept {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (asciiLower(*a) != asciiLower(*b)) return false;
    }
    // At least one text has ended here, so the bytes are equal only if both have: "SourceID"
    // against "Source" compares 'I' with the terminator and fails.
    return *a == *b;
}
