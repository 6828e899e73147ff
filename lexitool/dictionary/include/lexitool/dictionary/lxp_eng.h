#pragma once
// What the dictionary tool needs of the dictionary engine: one instance looks words up in one
// book and keeps the hits of its last look-up and of its last search. Text crosses in UTF-16;
// positions and lengths count UTF-16 units of the entry text (element markup included).
#include <cstdint>

#if defined(__GNUC__)
#define LXPENG_API __attribute__((visibility("default")))
#else
#define LXPENG_API
#endif

using LXP_STATUS = std::int32_t;

inline constexpr LXP_STATUS LXP_OK = 0;
inline constexpr LXP_STATUS LXP_NOT_FOUND = 1;      // no hit, or nothing more to give
inline constexpr LXP_STATUS LXP_MORE_DATA = 2;      // a hit given without its positions
inline constexpr LXP_STATUS LXP_BAD_ARGUMENT = 3;   // no book, entry or hit of that number
inline constexpr LXP_STATUS LXP_BAD_CONDITION = 4;  // a search without any term
inline constexpr LXP_STATUS LXP_BAD_BOOK = 5;       // the book is missing or malformed
inline constexpr LXP_STATUS LXP_OUT_OF_MEMORY = 7;

inline constexpr std::int32_t LXP_DIALECT_DEFAULT = 2;
inline constexpr std::int32_t LXP_MODE_EXACT = 0;   // every homograph of one headword, in order
inline constexpr std::int32_t LXP_MODE_PREFIX = 3;  // "text*": headwords starting with text

inline constexpr std::int32_t LXP_OPERATOR_AND = 0;     // "+": both terms
inline constexpr std::int32_t LXP_OPERATOR_OR = 1;      // "*": either term
inline constexpr std::int32_t LXP_OPERATOR_EXCEPT = 2;  // "-": the first without the second

class LXPENG_API CLxpEng {
public:
    CLxpEng();
    ~CLxpEng();
    CLxpEng(const CLxpEng&) = delete;
    CLxpEng& operator=(const CLxpEng&) = delete;

    // Opens a book (UTF-8 path as UTF-16); instances on one path share the loaded book. A book
    // that cannot be read keeps the one open before.
    LXP_STATUS OpenBook(const char16_t* path);
    LXP_STATUS GetNumberOfEntries(std::int32_t* count);
    // `context` is reserved (the tool passes an empty string).
    LXP_STATUS LookupText(std::int32_t dialect, std::int32_t mode, const char16_t* context,
                          const char16_t* pattern, std::int32_t* count);
    LXP_STATUS GetLookupHit(std::int32_t hit, std::int32_t* entry);
    // Whole-word, case-insensitive search of up to three terms joined left to right; a null or
    // empty term is skipped with the operator before it (the first term: the one after it).
    LXP_STATUS MakeSearch(const char16_t* term1, const char16_t* term2, const char16_t* term3,
                          std::int32_t exact1, std::int32_t exact2, std::int32_t exact3,
                          std::int32_t operator1, std::int32_t operator2, const char16_t* context,
                          std::int32_t* count);
    // With null arrays: LXP_MORE_DATA, the entry and the number of occurrences in `*count`.
    // With arrays of `*count` places: LXP_OK and as many occurrences as fit.
    LXP_STATUS GetSearchHit(std::int32_t hit, std::int32_t* entry, std::int32_t* positions,
                            std::int32_t* lengths, std::int32_t* count);
    // With a null buffer the length in characters (without terminator); otherwise fills
    // `*length` + 1 characters at most, terminator included.
    LXP_STATUS GetEntryText(std::int32_t entry, char16_t* buffer, std::int32_t* length);

private:
    struct State;
    State* state_;
};
