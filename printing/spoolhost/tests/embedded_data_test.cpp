// The ASCII85 and hexadecimal encoders against Python's and ghostscript's decoders, and the
// printer-data text of the pass-through record.
#include "device/embedded_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;
using spoolhost::decodePrinterDataText;
using spoolhost::encodeAscii85InPlace;
using spoolhost::encodeHexInPlace;

// Runs the encoder in a buffer that holds the input, with 0xEE after it. The result is read up to
// its terminator, so an encoder that wrote none would show up as stray characters. The capacity
// reaches the encoder as given, even when it is too small.
std::string ascii85(const Bytes& input, std::size_t capacity) {
    Bytes buffer = input;
    buffer.resize(std::max(capacity, input.size()), 0xEE);
    encodeAscii85InPlace(buffer.data(), input.size(), capacity);
    return std::string(reinterpret_cast<const char*>(buffer.data()));
}

// Twice the length plus 16 is ample room: 400 bytes become 500 characters, a few line ends and the
// terminator, against a capacity of 816.
std::string ascii85(const Bytes& input) { return ascii85(input, input.size() * 2 + 16); }

TEST(Ascii85, KnownTexts) {
    struct Case {
        const char* name;
        Bytes input;
        std::string want;
    };
    // A short group of n bytes is filled up with zeros and gives n + 1 characters. For 0x80 the
    // value is 2147483648; divided by 85 to the fourth power it gives 41, and the remainder
    // divided by 85 cubed gives 11. Adding 33 to each makes "J" and ",".
    const Case cases[] = {
        {"four zeros are z", {0, 0, 0, 0}, "z"},
        {"one byte gives two characters", {0x80}, "J,"},
        {"a full group", {'M', 'a', 'n', ' '}, "9jqo^"},
        {"zeros inside a short group are no z", {0, 0, 0}, "!!!!"},
        {"nothing", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ascii85(c.input), c.want);
    }
}

TEST(Ascii85, LinesEndAfterTheGroupThatReaches75Characters) {
    Bytes input(400);
    // Neighbouring bytes differ by 7, so no group is four zeros and none shrinks to a single z.
    // Every group has five characters, and a full line holds 60 input bytes.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<BYTE>(i * 7 + 1);
    const std::string text = ascii85(input);
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start))
        EXPECT_EQ(end - start, 75u);  // fifteen groups of five
    // This also catches an encoder that never breaks lines, as all 500 characters would then be
    // left here.
    EXPECT_LE(text.size() - start, 75u);
}

TEST(Ascii85, TooLittleRoomGivesTheEmptyString) {
    // Forty bytes are ten groups without a z, which makes 50 characters and no line end.
    const Bytes input(40, 0x41);
    EXPECT_EQ(ascii85(input, 49), "");  // below 1.25 times the length
    EXPECT_EQ(ascii85(input, 50), "");  // 50 characters, but no room for the terminator
    EXPECT_EQ(ascii85(input, 51).size(), 50u);
}

// Random inputs (fixed seed), each decoded by Python's base64.a85decode and by ghostscript's
// ASCII85Decode filter, must give the input back.
TEST(Ascii85, OutsideDecodersGiveTheInputBack) {
    testing_support::TempDir dir;
    // The standard fixes the sequence of mt19937 for a given seed, so a failing input can be
    // produced again on any platform.
    std::mt19937 random(20261215);
    // Five zeros make a z followed by a short group of zeros, which must not become a z. Five
    // bytes of 0xFF try the largest group value. The sizes 60 and 61 below lie at the end of the
    // first line.
    std::vector<Bytes> inputs = {{0x80}, {0, 0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    for (std::size_t size : {1u, 2u, 3u, 4u, 7u, 60u, 61u, 299u, 1000u}) {
        Bytes input(size);
        // At least a quarter of the bytes are zero on average, so groups of four zeros can turn up
        // among the others.
        for (auto& b : input) b = static_cast<BYTE>(random() % 4 == 0 ? 0 : random());
        inputs.push_back(std::move(input));
    }
    // One run of each decoder over all the inputs: encoded-N.txt to python-N.bin and gs-N.bin.
    std::string python_files, gs_program;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string n = std::to_string(i);
        const fs::path encoded = dir.path() / ("encoded-" + n + ".txt");
        const fs::path marked = dir.path() / ("marked-" + n + ".txt");
        const std::string text = ascii85(inputs[i]);
        // Python's decoder is called in its plain form, which does not take the end marker, while
        // the filter needs one; hence two files for each input.
        std::ofstream(encoded, std::ios::binary) << text;
        std::ofstream(marked, std::ios::binary) << text << "~>";  // the filter's end marker
        python_files += " '" + encoded.string() + "' '" +
                        (dir.path() / ("python-" + n + ".bin")).string() + "'";
        // Adds a loop that copies the decoded bytes one at a time until read answers false.
        // Closing the output file writes out what is still buffered.
        gs_program += "/in (" + marked.string() + ") (r) file /ASCII85Decode filter def /out (" +
                      (dir.path() / ("gs-" + n + ".bin")).string() +
                      ") (w) file def { in read { out exch write } { exit } ifelse } loop "
                      "out closefile ";
    }
    const std::string python =
        "python3 -c \"import base64,sys; a=sys.argv[1:]; [open(a[i+1],'wb').write("
        "base64.a85decode(open(a[i],'rb').read())) for i in range(0,len(a),2)]\"" +
        python_files;
    // Python is required and its absence fails the test, but ghostscript is checked only where it
    // is installed.
    ASSERT_EQ(std::system(python.c_str()), 0);
    const bool have_gs = std::system("command -v gs >/dev/null 2>&1") == 0;
    if (have_gs) {
        const fs::path program = dir.path() / "decode.ps";
        std::ofstream(program) << gs_program;
        // NOSAFER lets the program open the files of the temporary folder by name.
        const std::string gs =
            "gs -q -dNOSAFER -dNODISPLAY -dBATCH -dNOPAUSE '" + program.string() + "'";
        ASSERT_EQ(std::system(gs.c_str()), 0);
    }
    // A file that was never written reads as empty. No input is empty, so a missing result cannot
    // pass for a match.
    const auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    };
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE("input " + std::to_string(i) + " of " + std::to_string(inputs[i].size()));
        const std::string n = std::to_string(i);
        EXPECT_EQ(read(dir.path() / ("python-" + n + ".bin")), inputs[i]);
        if (have_gs) {
            EXPECT_EQ(read(dir.path() / ("gs-" + n + ".bin")), inputs[i]);
        }
    }
}

TEST(HexText, UpperCaseDigitsHighNibbleFirst) {
    Bytes buffer = {0x1F, 0xA0, 0xEE, 0xEE, 0xEE};
    // The count is the number of digits wanted, so 4 takes two bytes. The fifth byte is there for
    // the terminator, which has to replace an 0xEE.
    encodeHexInPlace(buffer.data(), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data())), "1FA0");
    Bytes all(513);
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<BYTE>(i);
    // Byte i turns into digits 2i and 2i + 1 of the same buffer, so writing from the front would
    // destroy bytes not yet read. All 256 values in a row would show that.
    encodeHexInPlace(all.data(), 512);
    const std::string text(reinterpret_cast<const char*>(all.data()));
    EXPECT_EQ(text.substr(0, 8), "00010203");
    // The last eight bytes, 0xF8 to 0xFF, start at digit 248 * 2 = 496.
    EXPECT_EQ(text.substr(496), "F8F9FAFBFCFDFEFF");
}

TEST(PrinterDataText, EscapesAndPieces) {
    struct Case {
        const char* name;
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {"escaped byte and escaped bracket", "A<66>C<<D", "ABC<D"},
        {"a value of 256 or more is nothing", "x<300>y", "xy"},
        {"the closing character is not checked", "<65)<66]", "AB"},
        {"a long digit run", "<99999999999999999999>!", "!"},
        {"a bracket at the end escapes nothing", "ab<", "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes text(c.text.begin(), c.text.end());
        // The piece is longer than any of the texts, so one call has to use up the whole text,
        // including characters that give no output.
        Bytes piece(64);
        std::size_t position = 0;
        const std::size_t n = decodePrinterDataText(text, &position, piece);
        EXPECT_EQ(std::string(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n)),
                  c.want);
        EXPECT_EQ(position, text.size());
    }
    // Pieces of two bytes: the text continues where the last piece stopped.
    const std::string text = "A<66>C<<D";
    const Bytes bytes(text.begin(), text.end());
    std::size_t position = 0;
    std::string joined;
    Bytes piece(2);
    // The loop ends only because each call moves the position on. Five output bytes in pieces of
    // two take at least three calls, and an escape such as <66> must come out once and whole.
    while (position < bytes.size()) {
        const std::size_t n = decodePrinterDataText(bytes, &position, piece);
        joined.append(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    }
    EXPECT_EQ(joined, "ABC<D");
}

}  // namespace
