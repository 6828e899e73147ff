#include "info.h"

#include <ctime>

namespace pdfprobe {
namespace {

// One "%Nd" conversion of the C library's scanner: whitespace, an optional sign and digits, at
// most `width` bytes in all.
bool scanNumber(std::u16string_view& text, int width, int& value) {
    while (!text.empty() && (text[0] == ' ' || (text[0] >= 9 && text[0] <= 13)))
        text.remove_prefix(1);
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        ++at;
    }
    const std::size_t digits_from = at;
    int number = 0;
    while (at < text.size() && at < static_cast<std::size_t>(width) && text[at] >= '0' &&
           text[at] <= '9')
        number = number * 10 + (text[at++] - '0');
    if (at == digits_from) return false;
    value = negative ? -number : number;
    text.remove_prefix(at);
    return true;
}

constexpr int kFirstYear = 1971;

}  // namespace

std::int64_t dateToLocalMidnight(const CPDFTextString& text) {
    if (text.isWide()) return 0;  // a UTF-16 date does not match the pattern
    const std::u16string wide = text.toWide();
    std::u16string_view rest = wide;
    if (rest.substr(0, 2) != u"D:") return 0;
    rest.remove_prefix(2);
    int year = 0, month = 0, day = 0;
    if (!scanNumber(rest, 4, year) || !scanNumber(rest, 2, month) || !scanNumber(rest, 2, day))
        return 0;
    if (year < kFirstYear || month < 1 || month > 12 || day < 1 || day > 31) return 0;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_isdst = -1;  // the C library decides daylight saving time
    const std::time_t seconds = std::mktime(&local);
    return seconds == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(seconds);
}

bool CPDFInfo::ReadTextString(CPDFParser& parser, CPDFTextString& text) {
    CPDFString bytes;
    CPDFObjRef source;
    if (!parser.ReadString(bytes, &source)) return failWith(parser);
    // A string that is an object of its own is encrypted with that object's number; a failed
    // decryption leaves the bytes as read.
    if (m_encrypt) m_encrypt->DecryptString(bytes, source);
    text.set(bytes);
    return true;
}

bool CPDFInfo::ReadDate(CPDFParser& parser, std::int64_t& date) {
    CPDFTextString text;
    if (!ReadTextString(parser, text)) return false;
    date = dateToLocalMidnight(text);
    return true;
}

bool CPDFInfo::ParseBody(CPDFParser& parser) {
    struct Field {
        std::string_view key;
        CPDFTextString* text;
        std::int64_t* date;
        bool seen;
    };
    Field fields[] = {
        {"/Title", &Title, nullptr, false},
        {"/Author", &Author, nullptr, false},
        {"/Subject", &Subject, nullptr, false},
        {"/Keywords", &Keywords, nullptr, false},
        {"/Creator", &Creator, nullptr, false},
        {"/Producer", &Producer, nullptr, false},
        {"/CreationDate", nullptr, &creation_date, false},
        {"/ModDate", nullptr, &modification_date, false},
    };
    for (;;) {
        const std::string_view key = parser.NextToken();
        if (key.empty()) return failWith(parser);
        if (key == ">>") return true;
        Field* field = nullptr;
        for (Field& candidate : fields)
            if (candidate.key == key && !candidate.seen) field = &candidate;
        if (!field) {
            // Unknown values are passed over whole, so that a ">>" or "%" inside them does not end
            // the dictionary early.
            if (!parser.SkipValue(">>")) return failWith(parser);
            continue;
        }
        field->seen = true;
        if (!(field->text ? ReadTextString(parser, *field->text) : ReadDate(parser, *field->date)))
            return false;
    }
}

}  // namespace pdfprobe
