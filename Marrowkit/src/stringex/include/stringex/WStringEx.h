#pragma once
// The messaging library's narrow string: a NUL-terminated UTF-8 text on the C heap.
//
// Invariant: an empty string points at one shared constant empty text with capacity 0; every
// other buffer belongs to exactly one string. Copies are deep. Growth allocates exactly what is
// needed (no reserve). An allocation failure throws the constant text kNotEnoughMemory (a
// `const char*`) and leaves the string as it was. Case conversion and case-insensitive
// comparison fold ASCII letters only.
#include <cstddef>
#include <cstdint>

class WStringEx {
public:
    static constexpr const char* kNotEnoughMemory = "Not Enough Memory";

    WStringEx() noexcept;
    WStringEx(const char* text);  // NOLINT(google-explicit-constructor): texts stand in freely
    WStringEx(char ch, int count);
    WStringEx(const WStringEx& other);
    WStringEx(WStringEx&& other) noexcept;
    virtual ~WStringEx();

    WStringEx& operator=(const WStringEx& other);
    WStringEx& operator=(WStringEx&& other) noexcept;
    WStringEx& operator=(const char* text) { return Assign(text); }

    WStringEx& Assign(const char* text);
    WStringEx& Assign(const WStringEx& other);
    void Empty() noexcept;

    const char* c_str() const noexcept { return m_buffer; }
    int GetLength() const noexcept;
    char GetAt(int index) const noexcept { return m_buffer[index]; }
    bool IsEmpty() const noexcept { return m_buffer == nullptr || m_buffer[0] == '\0'; }
    std::size_t capacity() const noexcept { return m_capacity; }

    int Compare(const char* text) const noexcept;
    bool operator==(const WStringEx& other) const noexcept { return Compare(other.m_buffer) == 0; }
    bool operator==(const char* text) const noexcept { return Compare(text) == 0; }
    bool operator!=(const WStringEx& other) const noexcept { return !(*this == other); }
    bool operator!=(const char* text) const noexcept { return !(*this == text); }

    WStringEx& Append(char ch);
    WStringEx& Append(const WStringEx& other);
    WStringEx& Append(const char* text);
    WStringEx& operator+=(const WStringEx& other) { return Append(other); }
    WStringEx& operator+=(const char* text) { return Append(text); }
    WStringEx& operator+=(char ch) { return Append(ch); }

    void Insert(int index, const char* text);
    int Find(char ch, int start = 0) const noexcept;
    int Find(const char* text, int start = 0) const noexcept;
    int ReverseFind(char ch) const noexcept;
    int Replace(const char* old_text, const char* new_text);
    int Remove(char ch) noexcept;

    WStringEx Left(int count) const;
    WStringEx Right(int count) const;
    WStringEx Mid(int start, int count) const;

    void MakeUpper() noexcept;
    void MakeLower() noexcept;
    void TrimLeft() noexcept;
    void TrimRight() noexcept;
    void Trim() noexcept;

    char* GetBuffer(int minimum_size);
    void ReleaseBuffer(int length = -1) noexcept;

    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    // Takes ownership of a malloc'ed buffer of `capacity` bytes, freeing the old one.
    void adopt(char* buffer, std::size_t capacity) noexcept;
    void setFromBytes(const char* bytes, std::size_t length);

    char* m_buffer;
    std::size_t m_capacity;
};

WStringEx operator+(const WStringEx& left, const char* right);
WStringEx operator+(const char* left, const WStringEx& right);
WStringEx operator+(const WStringEx& left, const WStringEx& right);

// Case-insensitive (ASCII) equality of two token names; null counts as empty.
bool TokenNameEquals(const char* a, const char* b) noexcept;
