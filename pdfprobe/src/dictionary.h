#pragma once
// The common base of the dictionaries the reader understands: each reads its own keys in
// ParseBody; Parse and ParseAt find the dictionary and call it.
#include "object.h"
#include "parser.h"

namespace pdfprobe {

class CPDFDictionary : public CPDFObject {
public:
    virtual ~CPDFDictionary() = default;

    // Reads the keys after the opening "<<" up to and including the closing ">>".
    virtual bool ParseBody(CPDFParser& parser) = 0;

    // The dictionary at the current position, or the object a reference there names. A reference
    // to an object the table does not hold in use counts as absent: success, nothing read.
    bool Parse(CPDFParser& parser);
    // The dictionary of the object `reference`, absent as above.
    bool ParseAt(CPDFParser& parser, const CPDFObjRef& reference);

    bool parsed() const { return m_parsed; }

private:
    bool parseHere(CPDFParser& parser);

    bool m_parsed = false;
};

}  // namespace pdfprobe
