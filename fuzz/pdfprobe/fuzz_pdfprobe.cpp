// Reads the input as a whole PDF file image: document information with no password and with the
// user password of the seed files, then a password check with their owner password.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "document.h"

namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> image(data, size);
    for (std::string_view password : {std::string_view(), std::string_view("user")}) {
        pdfprobe::CPDFDocument document;
        document.openImage(image, bytesOf(password));
        PDFDocInfoW info;
        if (document.status() == PDF_STATUS_OK) document.PDFFillDocInfo(info);
    }
    pdfprobe::CPDFDocument document;
    document.openImage(image, bytesOf("owner"));
    if (document.status() == PDF_STATUS_OK) document.PDFCheckDocPassword();
    return 0;
}
