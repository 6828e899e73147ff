/*
 * Opens a PDF from a path or from bytes in memory, then answers for its information or its
 * password. Opening returns nothing and reports failure through the status. Both questions first
 * go through PDFReadTrailer, which collects the catalog, the information reference, the file ID
 * and the encryption. Password and image are held as views, so the caller's bytes must stay valid
 * while the document is used.
 */
#include "document.h"

#include "platform/base/text.h"
#include "security_handler.h"

namespace pdfprobe {
namespace {

constexpr std::uint64_t kMinimumFileSize = 128;
// The largest file read whole into memory; a larger one is refused as a block that cannot be had
// (only its two ends and a few objects are ever read: mapping serves any size).
constexpr std::uint64_t kWholeFileLimit = std::uint64_t{1} << 30;

PDFDocStatus statusOf(platform::FileImageError error) {
    switch (error) {
        case platform::FileImageError::CannotOpen:
            return PDF_STATUS_CANNOT_OPEN;
        case platform::FileImageError::CannotSize:
            return PDF_STATUS_BAD_SIZE;
        case platform::FileImageError::CannotRead:
            return PDF_STATUS_READ_FAILED;
        case platform::FileImageError::CannotMap:
            return PDF_STATUS_MAP_FAILED;
        case platform::FileImageError::OutOfMemory:
            return PDF_STATUS_OUT_OF_MEMORY;
    }
    // Reached only by a value that no case names, which still has to count as a failure.
    return PDF_STATUS_CANNOT_OPEN;
}

}  // namespace

void CPDFDocument::PDFOpenDocument(const PDFDocRequestW& request) {
    if (!request.path) {
        setStatus(PDF_STATUS_BAD_ARGUMENT);
        return;
    }
    // A null password counts as empty, whatever length the request gives.
    m_password = {request.password, request.password ? request.password_length : 0};
    const std::string path = platform::utf16ToUtf8(request.path);
    auto file = platform::ReadOnlyFile::open(path);
    if (!file) {
        setStatus(statusOf(file.error()));
        return;
    }
    const auto size = file->size();
    if (!size || *size < kMinimumFileSize) {
        setStatus(PDF_STATUS_BAD_SIZE);
        return;
    }
    const bool whole = (request.flags & PDF_READ_WHOLE_FILE) != 0;
    // The limit itself is still allowed: exactly 1 GiB is read whole, one byte more is refused.
    // Mapping has no such limit.
    if (whole && *size > kWholeFileLimit) {
        setStatus(PDF_STATUS_OUT_OF_MEMORY);
        return;
    }
    // The whole-file read closes the file at once; a mapping keeps it until the document goes.
    auto image = whole ? platform::FileImage::readWhole(*file, *size)
                       : platform::FileImage::map(*file, *size);
    if (!image) {
        setStatus(statusOf(image.error()));
        return;
    }
    // The image moves into the member first, so that the view taken next points at memory the
    // document owns.
    m_file = std::move(image).value();
    m_image = {m_file.data(), static_cast<std::size_t>(m_file.size())};
    openParser();
}

// Works on the caller's bytes without copying them, under the same minimum size as a file.
void CPDFDocument::openImage(std::span<const std::uint8_t> image,
                             std::span<const std::uint8_t> password) {
    m_password = password;
    if (image.size() < kMinimumFileSize) {
        setStatus(PDF_STATUS_BAD_SIZE);
        return;
    }
    m_image = image;
    openParser();
}

void CPDFDocument::openParser() {
    if (!m_parser.open(m_image.data(), m_image.size())) setStatus(m_parser.status());
}

bool CPDFDocument::PDFReadTrailer() {
    // The flag is set only after every check has passed, so later calls answer from the members
    // without parsing again.
    if (m_trailer_read) return true;
    CPDFParser& parser = m_parser;
    if (!parser.SeekTo(parser.trailerOffset())) return failWith(parser);
    // Whatever stands before the dictionary, such as the trailer keyword, is passed over.
    for (;;) {
        const std::string_view token = parser.NextToken();
        if (token.empty()) return failWith(parser);
        if (token == "<<") break;
    }
    bool have_root = false, have_info = false, have_encrypt = false;
    CPDFObjRef root;
    for (;;) {
        const std::string_view key = parser.NextToken();
        if (key.empty()) return failWith(parser);
        if (key == ">>") break;
        // The first /Root, /Info and /Encrypt count; a repeated one falls through to SkipValue. So
        // do /ID and /Encrypt in a version 1.0 file.
        if (key == "/Root" && !have_root) {
            if (!parser.ReadReference(root)) return failWith(parser);
            have_root = true;
        } else if (key == "/Info" && !have_info) {
            CPDFObjRef info;
            if (!parser.ReadReference(info)) return failWith(parser);
            m_info = info;
            have_info = true;
        } else if (key.substr(0, 3) == "/ID" && parser.VersionAtLeast(1, 1)) {
            const std::string_view open = parser.NextToken();
            if (open.empty()) return failWith(parser);
            if (open != "[") return fail(PDF_STATUS_SYNTAX);
            for (CPDFString& id : m_id) {
                // A string that cannot be read leaves that half of the ID empty.
                const PDFDocStatus before = parser.status();
                if (!parser.ReadString(id)) {
                    id.clear();
                    // The status from before the string goes back, so that this tolerated failure
                    // is not taken for one of the document later.
                    parser.setStatus(before);
                }
            }
            const std::string_view close = parser.NextToken();
            if (close.empty()) return failWith(parser);
            if (close != "]") return fail(PDF_STATUS_SYNTAX);
        } else if (key == "/Encrypt" && !have_encrypt && parser.VersionAtLeast(1, 1)) {
            auto encrypt = std::make_unique<CPDFEncrypt>();
            // The encryption is kept only once it has been read completely, and a failure is
            // reported with its own status, not the parser's.
            if (!encrypt->Parse(parser)) return failWith(*encrypt);
            m_encrypt = std::move(encrypt);
            have_encrypt = true;
        } else if (!parser.SkipValue(">>")) {
            return failWith(parser);
        }
    }
    if (!have_root) return fail(PDF_STATUS_SYNTAX);
    // ParseAt also succeeds for an object the table does not hold, so its success alone does not
    // prove that a catalog was read.
    if (!m_catalog.ParseAt(parser, root)) return failWith(m_catalog);
    if (m_catalog.pageCount() <= 0) return fail(PDF_STATUS_STRUCTURE);
    m_trailer_read = true;
    return true;
}

// Fills the record in stages, so version and page count are already set when a later stage fails.
// It returns 0 if the trailer or the information dictionary cannot be read, otherwise 1.
std::int32_t CPDFDocument::PDFFillDocInfo(PDFDocInfoW& info) {
    if (!PDFReadTrailer()) return 0;
    info.version_major = m_parser.versionMajor();
    info.version_minor = m_parser.versionMinor();
    info.page_count = m_catalog.pageCount();

    bool may_read_info = true;
    if (m_encrypt) {
        // A missing decryptor or a refused password is no failure here: the texts and dates keep
        // the caller's values and the page size is still read.
        CPDFStandardDecryptor* decryptor = m_encrypt->decryptor();
        const int result = decryptor ? decryptor->checkPassword(m_password, m_id[0].data())
                                     : kPasswordMissingValue;
        // The information may also be read with a password that does not permit extraction,
        // whereas PDFCheckDocPassword demands full acceptance.
        may_read_info = result == kPasswordAccepted || result == kPasswordNoExtraction;
    }
    if (m_info && may_read_info) {
        CPDFInfo info_dictionary(*m_info, m_encrypt.get());
        if (!info_dictionary.ParseAt(m_parser, info_dictionary.reference()))
            return failWith(info_dictionary);
        // An absent information object leaves the caller's values in place.
        if (info_dictionary.parsed()) {
            info.Title = info_dictionary.Title.toWide();
            info.Subject = info_dictionary.Subject.toWide();
            info.Author = info_dictionary.Author.toWide();
            info.Keywords = info_dictionary.Keywords.toWide();
            info.Creator = info_dictionary.Creator.toWide();
            info.Producer = info_dictionary.Producer.toWide();
            info.creation_date = info_dictionary.creation_date;
            info.modification_date = info_dictionary.modification_date;
        }
    }

    std::int32_t width = 0, height = 0;
    PDFDocStatus size_status = PDF_STATUS_OK;
    // The size goes into locals first, so a failed page walk leaves the caller's width and height
    // alone. The result is still 1, with the failure kept in the status.
    if (!PDFReadPageSize(m_catalog.root(), m_parser, width, height, size_status)) {
        setStatus(size_status);
        return 1;
    }
    info.page_width = width;
    info.page_height = height;
    return 1;
}

bool CPDFDocument::PDFCheckDocPassword() {
    if (!PDFReadTrailer()) return false;
    // An unencrypted document accepts any password.
    if (!m_encrypt) return true;
    CPDFStandardDecryptor* decryptor = m_encrypt->decryptor();
    // A refused password returns false without setting a status here.
    return decryptor && decryptor->checkPassword(m_password, m_id[0].data()) == kPasswordAccepted;
}

}  // namespace pdfprobe
