#pragma once
// The document information dictionary: six text strings and two dates.
#include <cstdint>

#include "dictionary.h"
#include "encrypt.h"
#include "pdf_string.h"

namespace pdfprobe {

class CPDFInfo : public CPDFDictionary {
public:
    // `encrypt` decrypts the strings of an encrypted document (null when it is not encrypted).
    CPDFInfo(const CPDFObjRef& reference, CPDFEncrypt* encrypt)
        : m_reference(reference), m_encrypt(encrypt) {}

    bool ParseBody(CPDFParser& parser) override;
    const CPDFObjRef& reference() const { return m_reference; }

    CPDFTextString Title, Author, Subject, Keywords, Creator, Producer;
    std::int64_t creation_date = 0;
    std::int64_t modification_date = 0;

private:
    bool ReadTextString(CPDFParser& parser, CPDFTextString& text);
    bool ReadDate(CPDFParser& parser, std::int64_t& date);

    CPDFObjRef m_reference;
    CPDFEncrypt* m_encrypt;
};

// Local midnight of the day a date string "D:YYYYMMDD..." names, as seconds since 1970; 0 when the
// text does not name a day from 1971 on. The time of day and the zone are ignored.
std::int64_t dateToLocalMidnight(const CPDFTextString& text);

}  // namespace pdfprobe
