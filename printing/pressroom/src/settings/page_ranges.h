#pragma once
// Page ranges typed by the user ("1-3, 5, 7-", "ii-iv"): one CDiapason per piece of text, and the
// ordered list of one request, merged so that no two ranges overlap or touch.
#include <cstdint>
#include <list>
#include <string_view>

#include "platform/base/types.h"
#include "platform/classlib/object.h"

namespace pressroom {

// Stands for the last page, whatever it is; also the largest page number a text may give.
inline constexpr DWORD kLastPage = 0x7FFFFFFF;

enum TokenKind : INT { kTokenDecimal = 0, kTokenRoman = 1, kTokenEmpty = 2, kTokenInvalid = 3 };

INT ClassifyToken(std::string_view text);
// Decimal and roman page numbers; FALSE (out 0) for anything else, or for a number above
// kLastPage.
BOOL ParseDecimal(std::string_view text, DWORD* out);
BOOL ParseRoman(std::string_view text, DWORD* out);

class CDiapason : public CObject {
public:
    // Valid when to >= from.
    CDiapason(DWORD from, DWORD to) : m_from(from), m_to(to), m_valid(to >= from) {}
    // A copy checks its bounds again: a reversed range parsed from text is not valid here.
    CDiapason(const CDiapason& other)
        : CObject(), m_from(other.m_from), m_to(other.m_to), m_valid(other.m_to >= other.m_from) {}
    CDiapason& operator=(const CDiapason& other) {
        m_from = other.m_from;
        m_to = other.m_to;
        m_valid = m_to >= m_from;
        return *this;
    }
    // One piece of text: "5", "-5", "5-", "iii-v"; bounds are set only as far as the parse got.
    explicit CDiapason(std::string_view text);
    ~CDiapason() override = default;

    DWORD from() const { return m_from; }
    DWORD to() const { return m_to; }
    BOOL IsValid() const { return m_valid; }

private:
    DWORD m_from = 0;
    DWORD m_to = 0;
    BOOL m_valid = FALSE;
};

class CDiapasonList : public std::list<CDiapason> {
public:
    virtual ~CDiapasonList() = default;
    // Sorts by first page (ties by last) and merges overlapping and adjacent ranges.
    void Normalize();
};

// Fills `list` from the text, normalised; 0 with an empty list when any piece is invalid
// (reversed ranges included) or the text starts with a comma. A trailing comma is allowed.
BOOL ParsePageRanges(std::string_view text, CDiapasonList* list);

}  // namespace pressroom
