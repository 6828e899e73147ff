/*
 * Options arrive through numbered setters, each of which passes its number to one of the two
 * keep() overloads, where the argument's type picks the text map or the integer map. The list and
 * the output target have stores of their own, and the target is the only setting that can be read
 * back. PdfWriter makes one such object in its constructor, hands it out through settings() and
 * empties it in start(), so a caller's pointer stays good while the options behind it go.
 */
#pragma once
// The writer's settings object: every option kept by its number, none of them ever logged.
#include <map>
#include <string>
#include <vector>

#include "platform/com/ref_counted.h"
#include "platform/pdfwriter/pdf_writer.h"

namespace platform::pdfwriter {

class PdfSettings final : public com::RefCounted<IPdfWriterSettings> {
public:
    HRESULT QueryInterface(REFIID riid, void** out) override;

    HRESULT setText9(BSTR text) override { return keep(9, text); }
    HRESULT setString11(BSTR text) override { return keep(11, text); }
    HRESULT setString13(BSTR text) override { return keep(13, text); }
    HRESULT setString15(BSTR text) override { return keep(15, text); }
    HRESULT setValue17(INT value) override { return keep(17, value); }
    HRESULT setText19(BSTR text) override { return keep(19, text); }
    HRESULT setValue21(INT value) override { return keep(21, value); }
    HRESULT setValue23(INT value) override { return keep(23, value); }
    HRESULT setValue37(INT value) override { return keep(37, value); }
    HRESULT setValue39(INT value) override { return keep(39, value); }
    HRESULT setValue41(INT value) override { return keep(41, value); }
    HRESULT setValue43(INT value) override { return keep(43, value); }
    HRESULT setValue45(INT value) override { return keep(45, value); }
    HRESULT setValue47(INT value) override { return keep(47, value); }
    HRESULT setValue49(INT value) override { return keep(49, value); }
    HRESULT setValue51(INT value) override { return keep(51, value); }
    HRESULT setValue53(INT value) override { return keep(53, value); }
    HRESULT setValue75(INT value) override { return keep(75, value); }
    HRESULT setValue81(INT value) override { return keep(81, value); }
    HRESULT setValue83(INT value) override { return keep(83, value); }
    HRESULT setValue85(INT value) override { return keep(85, value); }
    HRESULT setValue87(INT value) override { return keep(87, value); }
    HRESULT setValue89(INT value) override { return keep(89, value); }
    HRESULT setValue91(INT value) override { return keep(91, value); }
    HRESULT setList93(INT count, const BSTR* strings) override;
    HRESULT setListFlag95(INT value) override { return keep(95, value); }
    HRESULT setOutputTarget(BSTR path) override;
    HRESULT getOutputTarget(BSTR* path) override;
    HRESULT setValue114(INT value) override { return keep(114, value); }
    HRESULT setText116(BSTR text) override { return keep(116, text); }
    HRESULT setText118(BSTR text) override { return keep(118, text); }
    HRESULT setValue120(INT value) override { return keep(120, value); }
    HRESULT setValue122(INT value) override { return keep(122, value); }
    HRESULT setValue124(INT value) override { return keep(124, value); }
    HRESULT setValue126(INT value) override { return keep(126, value); }

    // Back to no options at all, for the next output.
    void clear();
    // Refers to the member itself, so its text changes with the next setOutputTarget() or clear().
    const std::u16string& outputTarget() const { return m_target; }

private:
    // Both overloads overwrite: setting an option twice leaves the last value, and an option never
    // set has no entry.
    HRESULT keep(int option, BSTR text);
    HRESULT keep(int option, INT value);

    // Separate from the target PdfWriter::setOutputTarget keeps, which is the one beginDocument()
    // opens.
    std::u16string m_target;
    // Keyed by the number in the setter's name, as in m_values: setText9 fills entry 9.
    std::map<int, std::u16string> m_texts;
    std::map<int, INT> m_values;
    std::vector<std::u16string> m_list;
};

}  // namespace platform::pdfwriter
