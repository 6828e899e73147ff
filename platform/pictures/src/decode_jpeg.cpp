// JPEG through libjpeg. libjpeg reports a fatal error by calling error_exit, which must not
// return; ours jumps back to the setjmp of the step that was running, so a broken picture is a
// failed decode and never ends the process.
#include <csetjmp>
#include <utility>

// jpeglib.h needs FILE and size_t declared before it.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include "decoders.h"

namespace platform::pictures {
namespace {

// A progressive file may hold any number of scans, each a pass over the whole image; real
// encoders write a dozen or so. Beyond this the file is taken as hostile.
constexpr int kMaxScans = 500;

struct ErrorManager {
    jpeg_error_mgr manager;  // first, so libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
};

[[noreturn]] void failDecode(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void ignoreMessage(j_common_ptr, int) {}

void limitScans(j_common_ptr info) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > kMaxScans) failDecode(info);
}

// Owns the decompressor; destroying one that was never created is harmless in libjpeg.
struct Decoder {
    jpeg_decompress_struct info{};
    ErrorManager error{};
    jpeg_progress_mgr progress{};

    Decoder() {
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = &failDecode;
        error.manager.emit_message = &ignoreMessage;  // warnings on damaged data are not failures
        progress.progress_monitor = &limitScans;
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder() { jpeg_destroy_decompress(&info); }
};

// The two steps below call setjmp, so they hold no object with a destructor and touch no
// local after a jump.
bool readHeader(Decoder& d, std::span<const std::uint8_t> bytes) {
    if (setjmp(d.error.jump) != 0) return false;
    jpeg_create_decompress(&d.info);
    d.info.progress = &d.progress;
    jpeg_mem_src(&d.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    return jpeg_read_header(&d.info, TRUE) == JPEG_HEADER_OK;
}

// Rows go in bottom-up, as libjpeg gives them, red first; the caller turns them to blue first.
bool readRows(Decoder& d, Dib24& dib) {
    if (setjmp(d.error.jump) != 0) return false;
    d.info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d.info);
    if (d.info.output_width != dib.width || d.info.output_height != dib.height ||
        d.info.output_components != 3)
        return false;
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW row =
            dib.bits.data() +
            static_cast<std::size_t>(dib.height - 1 - d.info.output_scanline) * dib.stride;
        if (jpeg_read_scanlines(&d.info, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

}  // namespace

Expected<Dib24, PictureError> decodeJpeg(std::span<const std::uint8_t> bytes,
                                         const PictureLimits& limits) {
    Decoder d;
    if (!readHeader(d, bytes)) return Unexpected{PictureError::Malformed};
    if (d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK)
        return Unexpected{PictureError::Unsupported};
    // Checked before libjpeg sizes its own buffers for the image, which start_decompress does.
    auto dib = blankDib(d.info.image_width, d.info.image_height, limits);
    if (!dib) return dib;
    if (!readRows(d, *dib)) return Unexpected{PictureError::Malformed};
    for (std::uint32_t y = 0; y < dib->height; ++y) {
        std::uint8_t* pixel = dib->bits.data() + static_cast<std::size_t>(y) * dib->stride;
        for (std::uint32_t x = 0; x < dib->width; ++x, pixel += 3) std::swap(pixel[0], pixel[2]);
    }
    return dib;
}

}  // namespace platform::pictures
