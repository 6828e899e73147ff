#pragma once
// One PDF document for the length of one call: the file image, the parser over it, and what the
// trailer leads to (catalog, page tree, information dictionary, encryption dictionary).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "encrypt.h"
#include "info.h"
#include "page_tree.h"
#include "parser.h"
#include "pdfprobe/pdfprobe.h"
#include "platform/base/file_image.h"

namespace pdfprobe {

class CPDFDocument : public CPDFObject {
public:
    // The file's bytes: opened, sized, then mapped or read whole according to the flags.
    void PDFOpenDocument(const PDFDocRequestW& request);
    // Bytes already in memory (used by the fuzz entry point), read with the same steps.
    void openImage(std::span<const std::uint8_t> image, std::span<const std::uint8_t> password);

    // Fills the record; 1 when the information was read (see PDFDocInfoW), else 0.
    std::int32_t PDFFillDocInfo(PDFDocInfoW& info);
    // True when the password opens the document (always for an unencrypted one).
    bool PDFCheckDocPassword();

private:
    bool PDFReadTrailer();
    void openParser();

    std::span<const std::uint8_t> m_password;
    platform::FileImage m_file;
    std::span<const std::uint8_t> m_image;
    CPDFParser m_parser;
    CPDFCatalog m_catalog;
    CPDFString m_id[2];
    std::optional<CPDFObjRef> m_info;
    std::unique_ptr<CPDFEncrypt> m_encrypt;
    bool m_trailer_read = false;
};

}  // namespace pdfprobe
