// cvtconv: runs the converter drivers outside any office program.
//   cvtconv import  PICTURE RECORDS  [--format ID] [--embed-only | --embed-convert] [--code-page N]
//   cvtconv export  RECORDS SRV2     [--uncompressed] [--report-size]
//   cvtconv convert PICTURE SRV2     (the options of both)
//   cvtconv dump    FILE [--check]   (intermediate records or SRV2)
//   cvtconv render  RECORDS PNG      [--size WxH | --longest N] [--fit-drawing]
// The drivers are found with --reader/--writer, else $CVTCONV_READER/$CVTCONV_WRITER, else the
// ones built beside this program.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cvthost/conversion.h"
#include "cvthost/host.h"
#include "cvthost/loader.h"
#include "cvthost/record_file.h"
#include "cvthost/render.h"
#include "cvthost/srv2_reader.h"
#include "platform/base/checked_io.h"
#include "platform/base/library.h"
#include "platform/program/program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr platform::ProgramText kProgram{
    "cvtconv",
    "cvtconv import PICTURE RECORDS [--format ID] [--embed-only | --embed-convert] "
    "[--code-page N]\n"
    "cvtconv export RECORDS SRV2 [--uncompressed] [--report-size]\n"
    "cvtconv convert PICTURE SRV2 [the options of import and export]\n"
    "cvtconv dump FILE [--check]\n"
    "cvtconv render RECORDS PNG [--size WxH | --longest N] [--fit-drawing]\n",
    "Runs the graphics converter drivers as the office programs' converter host does.\n"
    "\n"
    "  import   a Windows metafile or picture (PNG, JPEG, GIF, TIFF, BMP) through the metafile\n"
    "           reader into a file of intermediate records\n"
    "  export   a file of intermediate records through the vector writer into an SRV2 file\n"
    "  convert  both at once, from a picture to an SRV2 file\n"
    "  dump     the records of a record file or an SRV2 file as text; --check only says\n"
    "           whether an SRV2 file is sound\n"
    "  render   a preview of a record file as a PNG picture\n"
    "\n"
    "  --format ID     the picture's format id (else it is told from the file's first bytes)\n"
    "  --code-page N   the code page of the picture's text (1252)\n"
    "  --reader LIB, --writer LIB   the drivers, else $CVTCONV_READER and $CVTCONV_WRITER, else\n"
    "                  the ones built beside this program\n"
    "\n"
    "Exit status: 0 done; 1 the input, a driver or the output failed (the driver's code and its\n"
    "meaning on standard error); 2 usage error.\n"};

// The drivers' result codes in words, with what the user can do about them.
const char* codeMeaning(WcvtCode code) {
    // Gives null for a code without an entry, 0 among them; failed() then prints the number alone.
    switch (code) {
        case kWcvtNotMetafile:
            return "the input is neither a placeable nor a plain Windows metafile";
        case kWcvtBadPicture:
            return "the input is not a picture the metafile reader takes (a Windows metafile, "
                   "PNG, JPEG, GIF, TIFF or BMP picture), or it could not be read";
        case kWcvtBadRecord:
            return "the metafile holds a record the reader refuses (a font definition of a "
                   "wrong size, or a polypolygon of more than 128 polygons)";
        case kWcvtBothEmbedOptions:
            return "--embed-only and --embed-convert exclude each other";
        case kWcvtEndOfStream:
            return "the input ends early";
        case kWcvtWrongState:
            return "a record arrived where it cannot stand (no open picture, groups nested "
                   "deeper than 15, a broken data sequence): the record file is not sound";
        case kWcvtMeasureCopyFailed:
            return "the metafile could not be copied for measuring its text";
        case kWcvtMeasureWindowFailed:
            return "the window for measuring text could not be made";
        default:
            return nullptr;
    }
}

// Reports its own error, so a caller has nothing to print on false and just returns 1.
bool writeOutput(const std::string& path, const Bytes& bytes) {
    const auto written = platform::writeOutputFile(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!written) std::fprintf(stderr, "cvtconv: %s\n", written.error().c_str());
    return written.has_value();
}

// Takes decimal digits and nothing else. from_chars stops at the first character it can't use, so
// the end is compared too: "12x" stops after 12 and is refused, as is "0x10" after its 0. An empty
// text, a sign or a value too large for unsigned is refused as well.
std::optional<unsigned> number(std::string_view text) {
    unsigned v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

struct Options {
    std::vector<std::string> files;
    // Empty means that importOptions() tells the format from the input; a given 0 still counts as
    // given.
    std::optional<std::uint16_t> format;
    std::uint32_t import_options = 0;
    std::uint32_t export_options = 0;
    std::uint16_t code_page = 1252;
    bool check = false;
    cvthost::RenderSize size;
    std::string reader, writer;
};

// Knows nothing of the command: an option is accepted with any of them and has no effect where the
// command doesn't read it. None stands for an unknown option, a missing value or a bad one, and
// run() reports all three with the same usage error. The number of files is checked there too.
std::optional<Options> parse(int argc, char** argv) {
    Options o;
    const char* env_reader = std::getenv("CVTCONV_READER");
    const char* env_writer = std::getenv("CVTCONV_WRITER");
    // The environment and the built-in paths are filled in first, so that --reader and --writer in
    // the loop below overwrite them.
    o.reader = env_reader != nullptr ? env_reader : CVTCONV_DEFAULT_READER;
    o.writer = env_writer != nullptr ? env_writer : CVTCONV_DEFAULT_WRITER;
    // Starts at 2 because argv[1] is the command, which run() has already checked.
    for (int i = 2; i < argc; ++i) {
        const std::string_view a = argv[i];
        // Takes the next argument as the option's value and moves i onto it, so the loop's own
        // step passes over it. The value isn't looked at here: in "--format --check" the second
        // word is taken as the value, and number() then refuses it.
        const auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string_view(argv[++i]);
        };
        if (a == "--check") {
            o.check = true;
        } else if (a == "--embed-only") {
            // The two embed options are separate bits and may both end up set here; codeMeaning()
            // has words for the driver's answer to that.
            o.import_options |= kWcvtEmbedOnly;
        } else if (a == "--embed-convert") {
            o.import_options |= kWcvtEmbedAndConvert;
        } else if (a == "--fit-drawing") {
            o.size.fit_drawing = true;
        } else if (a == "--uncompressed") {
            o.export_options |= kWcvtUncompressedBitmaps;
        } else if (a == "--report-size") {
            o.export_options |= kWcvtReportSize;
        } else if (a == "--format" || a == "--code-page" || a == "--longest") {
            const auto v = value();
            const auto n = v ? number(*v) : std::nullopt;
            // Format and code page are 16 bits wide, so a larger number has to be refused before
            // the casts: 65536 would turn into 0. The same limit holds for --longest.
            if (!n || *n > 0xFFFF) return std::nullopt;
            if (a == "--format") o.format = static_cast<std::uint16_t>(*n);
            if (a == "--code-page") o.code_page = static_cast<std::uint16_t>(*n);
            // A longest side of 0 is raised to 1 instead of being refused, unlike a 0 in --size.
            if (a == "--longest") o.size.longest = static_cast<int>(std::max(1u, *n));
        } else if (a == "--size") {
            const auto v = value();
            if (!v) return std::nullopt;
            // "640x480" is split at index 3 into 640 and 480. Without an x both halves are none;
            // "x480" fails on its empty width, and "640x480x2" on the height "480x2", as the split
            // is made at the first x.
            const auto x = v->find('x');
            const auto w = x == std::string_view::npos ? std::nullopt : number(v->substr(0, x));
            const auto h = x == std::string_view::npos ? std::nullopt : number(v->substr(x + 1));
            if (!w || !h || *w == 0 || *h == 0 || *w > 16384 || *h > 16384) return std::nullopt;
            o.size.width = static_cast<int>(*w);
            o.size.height = static_cast<int>(*h);
        } else if (a == "--reader" || a == "--writer") {
            const auto v = value();
            if (!v) return std::nullopt;
            (a == "--reader" ? o.reader : o.writer) = std::string(*v);
        } else if (a.starts_with("--")) {
            // Anything else with two leading dashes is refused, so a misspelt option can't pass
            // for a file. A single dash is not caught: "-x" counts as a file name.
            return std::nullopt;
        } else {
            o.files.emplace_back(a);
        }
    }
    return o;
}

// Prints the reason itself when the library can't be opened. The caller has to hold the result for
// as long as it uses entry points taken from it, as the run functions do by keeping it in a local.
std::optional<cvthost::DriverLibrary> load(const std::string& path) {
    auto library = cvthost::DriverLibrary::open(path);
    if (!library) {
        std::fprintf(stderr, "cvtconv: %s\n", library.error().c_str());
        return std::nullopt;
    }
    return std::move(*library);
}

// A step that failed, with the file it worked on when it is about one.
int failed(const char* what, WcvtCode code, const std::string& file = {}) {
    const char* meaning = codeMeaning(code);
    std::fprintf(stderr, "cvtconv: %s%s%s failed with code 0x%04X%s%s\n", file.c_str(),
                 file.empty() ? "" : ": ", what, code, meaning != nullptr ? ": " : "",
                 meaning != nullptr ? meaning : "");
    return 1;
}

// Everything cvtconv reads becomes a host stream (a picture) or was written into one (records,
// SRV2 files), so no input can be larger than a stream holds; anything but a regular file is
// refused before it is read.
constexpr std::uint64_t kMaxInputFile = cvthost::kMaxStreamSize;

// Prints the reason on failure, so callers pass the failure on without a word of their own.
std::optional<Bytes> readInput(const std::string& path) {
    const auto bytes = platform::readInputFile(path, kMaxInputFile);
    if (!bytes) {
        std::fprintf(stderr, "cvtconv: %s\n", bytes.error().c_str());
        return std::nullopt;
    }
    return Bytes(bytes->begin(), bytes->end());
}

cvthost::ImportOptions importOptions(const Options& o, const Bytes& input) {
    cvthost::ImportOptions options;
    // A format given on the command line wins over the one told from the bytes, which are then not
    // looked at.
    options.format = o.format ? *o.format : cvthost::sniffFormat(input);
    options.options = o.import_options;
    options.code_page = o.code_page;
    return options;
}

// Kept apart from readRecords() because runDump() has read the bytes already, having had to see
// which kind of file they are. The message names the byte offset at which reading failed.
std::optional<std::vector<cvthost::StoredRecord>> parseRecords(const std::string& path,
                                                               const Bytes& bytes) {
    auto records = cvthost::readRecordFile(bytes);
    if (!records) {
        std::fprintf(stderr, "cvtconv: %s at byte %zu: %s\n", path.c_str(), records.error().offset,
                     records.error().message.c_str());
        return std::nullopt;
    }
    return std::move(*records);
}

std::optional<std::vector<cvthost::StoredRecord>> readRecords(const std::string& path) {
    const auto bytes = readInput(path);
    if (!bytes) return std::nullopt;
    return parseRecords(path, *bytes);
}

int runImport(const Options& o) {
    const auto input = readInput(o.files[0]);
    // The driver isn't loaded when the input could not be read. An empty reader therefore stands
    // for either failure, both already reported, and a set one means that input is set too.
    const auto reader = input ? load(o.reader) : std::nullopt;
    if (!reader) return 1;
    const auto init = reader->initFr();
    // There is no driver code to report here, so 0 is passed; it has no meaning text and prints as
    // 0x0000.
    if (init == nullptr) return failed("finding WcvtDrvrInitFr", 0);
    auto result = cvthost::runImport(init, *input, importOptions(o, *input));
    // Success is decided by importSucceeded() and not by comparing with kWcvtOk, as finishExport()
    // does. The output file is not touched until this test has passed.
    if (!cvthost::importSucceeded(result.code)) return failed("import", result.code, o.files[0]);
    if (!writeOutput(o.files[1], cvthost::writeRecordFile(result.records))) return 1;
    std::printf("%zu records written to %s\n", result.records.size(), o.files[1].c_str());
    return 0;
}

// The common end of export and convert; `what` names the step in the error message. The output is
// written after the code has been checked, so a failed run leaves an existing file as it was.
int finishExport(const Options& o, const cvthost::ExportResult& result, const char* what) {
    if (result.code != kWcvtOk) return failed(what, result.code, o.files[0]);
    if (!writeOutput(o.files[1], result.output)) return 1;
    std::printf("%zu bytes written to %s", result.output.size(), o.files[1].c_str());
    // The line is printed in pieces, since the picture size belongs in it just when --report-size
    // asked the driver for it.
    if (o.export_options & kWcvtReportSize)
        std::printf(" (picture %u x %u units)", result.picture_size.width,
                    result.picture_size.height);
    std::printf("\n");
    return 0;
}

int runExport(const Options& o) {
    const auto records = readRecords(o.files[0]);
    // Same chain as in runImport(): a set writer means that the records were read too.
    const auto writer = records ? load(o.writer) : std::nullopt;
    if (!writer) return 1;
    const auto init = writer->initTo();
    if (init == nullptr) return failed("finding WcvtDrvrInitTo", 0);
    return finishExport(o, cvthost::runExport(init, *records, o.export_options), "export");
}

int runConvert(const Options& o) {
    auto input = readInput(o.files[0]);
    const auto reader = input ? load(o.reader) : std::nullopt;
    // Each step is tried when the one before it succeeded, so the test of writer covers the input
    // and the reader as well.
    const auto writer = reader ? load(o.writer) : std::nullopt;
    if (!writer) return 1;
    if (reader->initFr() == nullptr || writer->initTo() == nullptr)
        return failed("finding the driver entries", 0);
    // Must be worked out before the call below, which moves the input away. As an argument of that
    // call it might look for the format in an emptied buffer, since the order in which arguments
    // are evaluated isn't fixed.
    const auto import_options = importOptions(o, *input);
    return finishExport(o,
                        cvthost::runConvert(reader->initFr(), writer->initTo(), std::move(*input),
                                            import_options, o.export_options),
                        "convert");
}

int runDump(const Options& o) {
    const auto bytes = readInput(o.files[0]);
    if (!bytes) return 1;
    // The content decides, not the file's name; whatever isn't SRV2 is read as a record file.
    if (cvthost::isSrv2(*bytes)) {
        if (o.check) {
            // The problems are the result asked for, so they go to standard output, and the exit
            // status tells a script whether there were any.
            const auto problems = cvthost::checkSrv2(*bytes);
            for (const auto& p : problems) std::printf("%s\n", p.c_str());
            std::printf("%s: %s\n", o.files[0].c_str(), problems.empty() ? "sound" : "not sound");
            return problems.empty() ? 0 : 1;
        }
        const auto dump = cvthost::dumpSrv2(*bytes);
        if (!dump) {
            std::fprintf(stderr, "cvtconv: %s at byte %zu: %s\n", o.files[0].c_str(),
                         dump.error().offset, dump.error().message.c_str());
            return 1;
        }
        std::fputs(dump->c_str(), stdout);
        return 0;
    }
    // Can't be refused along with the other usage errors in run(), because the kind of file is
    // known only after reading it.
    if (o.check) {
        return platform::usageError(kProgram, "--check takes an SRV2 file");
    }
    const auto records = parseRecords(o.files[0], *bytes);
    if (!records) return 1;
    std::fputs(cvthost::dumpRecords(*records).c_str(), stdout);
    return 0;
}

int runRender(const Options& o) {
    const auto records = readRecords(o.files[0]);
    if (!records) return 1;
    // Opened at run time and just for this command, so the others work without the render library.
    auto library = platform::Library::open(CVTCONV_RENDER_LIBRARY);
    using Entries = const cvthost::RenderEntries* (*)();
    const auto entries =
        library ? reinterpret_cast<Entries>(library->symbol(cvthost::kRenderEntriesName)) : nullptr;
    // Covers both a library that didn't open and one that lacks the symbol; the message tells them
    // apart.
    if (entries == nullptr) {
        std::fprintf(stderr, "cvtconv: render: %s\n",
                     library ? "the render library has no entries" : library.error().c_str());
        return 1;
    }
    // Stays loaded to the end, as if linked: cairo and fontconfig keep state for the process.
    library->keepLoaded();
    const cvthost::RenderEntries& render = *entries();
    const auto image = render.render_image(*records, o.size);
    // Called before the result is tested, so that the caches are released after a failed drawing
    // too.
    render.release_caches();
    if (!image) {
        std::fprintf(stderr, "cvtconv: render: %s\n", image.error().c_str());
        return 1;
    }
    const auto png = render.encode_png(*image);
    if (!png) {
        std::fprintf(stderr, "cvtconv: render: %s\n", png.error().c_str());
        return 1;
    }
    return writeOutput(o.files[1], *png) ? 0 : 1;
}

int run(int argc, char** argv) {
    if (argc < 2) return platform::usageError(kProgram, "no command");
    const std::string_view command = argv[1];
    // Checked before the options are parsed, so a mistyped command is reported as such and not as
    // a bad option. A new command has to be added here and in the dispatch below, whose last line
    // takes whatever is left to be render.
    const bool known = command == "import" || command == "export" || command == "convert" ||
                       command == "dump" || command == "render";
    if (!known) return platform::usageError(kProgram, "unknown command " + std::string(command));
    const auto options = parse(argc, argv);
    if (!options) return platform::usageError(kProgram, "an option or its value is not valid");
    const std::size_t files = options->files.size();
    const std::size_t wanted = command == "dump" ? 1 : 2;
    // The run functions index files[0] and, except for dump, files[1] without a check of their
    // own, so the exact count must be settled here.
    if (files != wanted)
        return platform::usageError(
            kProgram, std::string(command) + " takes " + (wanted == 1 ? "one file" : "two files"));
    if (command == "import") return runImport(*options);
    if (command == "export") return runExport(*options);
    if (command == "convert") return runConvert(*options);
    if (command == "dump") return runDump(*options);
    return runRender(*options);
}

// What was printed counts too: a dump into a full disk has not succeeded.
int convert(int argc, char** argv) {
    return platform::finishStandardOutput(kProgram.name, run(argc, argv));
}

}  // namespace

int main(int argc, char** argv) { return platform::runProgram(kProgram, argc, argv, convert); }
