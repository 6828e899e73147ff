// Printer files. Everything read is checked against the ranges the records can carry, so that a
// printer from a file can never produce a DEVMODE or a capability answer a driver could not.
#include "printer_file.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/spooler/types.h"

namespace platform::spooler {

namespace {

using nlohmann::json;

// Turns JSON text into a PrinterSet or a single error message. The text is parsed first, then
// walked through Reader, which pairs a JSON value with its path; a failed check throws BadValue,
// and parsePrinterFile turns that into text. The set is a local returned after the last check, so
// a half-read one does not escape. Within a printer, papers and bins are read before the defaults
// that must name one of them.
constexpr std::size_t kMaxPrinters = 256;
constexpr std::size_t kMaxPapers = 512;
constexpr std::size_t kMaxBins = 64;
constexpr std::size_t kMaxResolutions = 32;
constexpr std::size_t kMaxNameBytes = 220;  // the longest printer name the spooler takes
constexpr std::size_t kMaxTextBytes = 1024;

// Not derived from std::exception, so the handler for json::exception does not catch it; code that
// calls Reader outside parsePrinterFile's second try block needs its own handler.
struct BadValue {
    std::string path;
    std::string what;
};

// Holds a reference to the JSON value but its own copy of the path. The parsed document must
// therefore outlive every Reader made from it, including those returned by at() and list().
class Reader {
public:
    Reader(const json& value, std::string path) : m_value(value), m_path(std::move(path)) {}

    [[noreturn]] void fail(const std::string& what) const { throw BadValue{m_path, what}; }

    // Answers false for a value that is not an object, so without a prior mustBeObject() a wrongly
    // typed value would look like an object with all members absent and quietly take the
    // fallbacks.
    bool has(const char* key) const { return m_value.contains(key); }
    // Throws a json::exception when the key is absent. The callers that use it to report a bad
    // default rely on the fallback passing the check, so a failure means the key is there.
    Reader at(const char* key) const { return Reader(m_value.at(key), m_path + "/" + key); }
    // Unlike a number out of range, a string that is too long is no error: it goes through cutUtf8
    // with the limit.
    std::string text(const char* key, std::string fallback, std::size_t max_bytes) const {
        if (!has(key)) return fallback;
        const json& v = m_value.at(key);
        if (!v.is_string()) Reader(v, m_path + "/" + key).fail("must be a string");
        return cutUtf8(v.get<std::string>(), max_bytes);
    }
    bool flag(const char* key, bool fallback) const {
        if (!has(key)) return fallback;
        const json& v = m_value.at(key);
        if (!v.is_boolean()) Reader(v, m_path + "/" + key).fail("must be true or false");
        return v.get<bool>();
    }
    // The fallback is returned without a range check, which lets a caller pass one outside the
    // range, such as 0 for an id that must be 1 to 32767, and test for the missing key itself.
    std::int64_t number(const char* key, std::int64_t fallback, std::int64_t low,
                        std::int64_t high) const {
        if (!has(key)) return fallback;
        return Reader(m_value.at(key), m_path + "/" + key).asNumber(low, high);
    }
    std::int64_t asNumber(std::int64_t low, std::int64_t high) const {
        // A value written with a fraction or exponent, such as 2.0, is held as floating point and
        // refused, even when it is whole.
        if (!m_value.is_number_integer()) fail("must be a whole number");
        // Unsigned values beyond the signed range are clamped before the cast.
        // 18446744073709551615 would otherwise turn into -1; clamped to INT64_MAX it fails an
        // ordinary upper bound instead.
        const std::int64_t n = m_value.is_number_unsigned()
                                   ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                         m_value.get<std::uint64_t>(), INT64_MAX))
                                   : m_value.get<std::int64_t>();
        if (n < low || n > high)
            fail("must lie between " + std::to_string(low) + " and " + std::to_string(high));
        return n;
    }
    // The elements of an array member (none when absent), at most `cap`.
    std::vector<Reader> list(const char* key, std::size_t cap) const {
        // An absent key and an empty array give the same result; a caller that needs elements must
        // check the size.
        std::vector<Reader> out;
        if (!has(key)) return out;
        const json& v = m_value.at(key);
        const std::string path = m_path + "/" + key;
        if (!v.is_array()) Reader(v, path).fail("must be an array");
        if (v.size() > cap)
            Reader(v, path).fail("has more than " + std::to_string(cap) + " entries");
        for (std::size_t i = 0; i < v.size(); ++i)
            out.emplace_back(v[i], path + "/" + std::to_string(i));
        return out;
    }
    void mustBeObject() const {
        if (!m_value.is_object()) fail("must be an object");
    }
    const json& value() const { return m_value; }
    const std::string& path() const { return m_path; }

private:
    const json& m_value;
    std::string m_path;
};

Paper readPaper(const Reader& r) {
    r.mustBeObject();
    Paper p;
    p.id = static_cast<WORD>(r.number("id", 0, 1, 32767));
    // A missing id has passed the line above as 0, the unchecked fallback; a written 0 has already
    // failed the range.
    if (!r.has("id")) r.fail("needs an id");
    p.name = r.text("name", "", kPaperNameChars - 1);
    p.keyword = r.text("keyword", p.name, kMaxTextBytes);
    // The cap of 2 refuses longer arrays, and the size test below catches shorter ones and a
    // missing member.
    const auto size = r.list("size", 2);
    if (size.size() != 2) r.fail("needs a size [width, length] in 0.1 mm");
    p.width = static_cast<std::int32_t>(size[0].asNumber(1, 32767));
    p.length = static_cast<std::int32_t>(size[1].asNumber(1, 32767));
    const auto margins = r.list("margins", 4);
    if (!margins.empty() && margins.size() != 4) r.fail("margins are [left, top, right, bottom]");
    if (margins.size() == 4) {
        p.margin_left = static_cast<std::int32_t>(margins[0].asNumber(0, p.width));
        p.margin_top = static_cast<std::int32_t>(margins[1].asNumber(0, p.length));
        p.margin_right = static_cast<std::int32_t>(margins[2].asNumber(0, p.width));
        p.margin_bottom = static_cast<std::int32_t>(margins[3].asNumber(0, p.length));
        // Each margin alone may be as large as the paper, so the pairs are tested too. On a width
        // of 2100, left 1000 and right 1100 add up to 2100 and are refused, since the printable
        // width would be 0.
        if (p.margin_left + p.margin_right >= p.width || p.margin_top + p.margin_bottom >= p.length)
            r.fail("margins leave nothing to print on");
    }
    return p;
}

// Combines the named states into one bit mask. No list gives 0, and a repeated name changes
// nothing because the bits are ORed.
DWORD readStatus(const Reader& r) {
    static const std::pair<const char*, DWORD> kNames[] = {
        {"paused", PRINTER_STATUS_PAUSED},       {"error", PRINTER_STATUS_ERROR},
        {"paper_jam", PRINTER_STATUS_PAPER_JAM}, {"paper_out", PRINTER_STATUS_PAPER_OUT},
        {"offline", PRINTER_STATUS_OFFLINE},     {"busy", PRINTER_STATUS_BUSY},
        {"toner_low", PRINTER_STATUS_TONER_LOW}, {"door_open", PRINTER_STATUS_DOOR_OPEN},
    };
    DWORD status = 0;
    for (const Reader& item : r.list("status", 32)) {
        if (!item.value().is_string()) item.fail("must be a status name");
        const std::string name = item.value().get<std::string>();
        const auto it = std::find_if(std::begin(kNames), std::end(kNames),
                                     [&](const auto& n) { return name == n.first; });
        if (it == std::end(kNames)) item.fail("is not a known status: " + name);
        status |= it->second;
    }
    return status;
}

Printer readPrinter(const Reader& r, const std::filesystem::path& base,
                    const std::filesystem::path& fallback_output) {
    r.mustBeObject();
    Printer p;
    // The name is cut here, before parsePrinterFile looks for duplicates, so two names that differ
    // only past the limit count as the same printer.
    p.name = r.text("name", "", kMaxNameBytes);
    if (p.name.empty()) r.fail("needs a name");
    const std::string kind = r.text("kind", "raster", 32);
    if (kind != "raster" && kind != "postscript") r.fail("kind is raster or postscript");
    p.postscript = kind == "postscript";
    p.postscript_documents = p.postscript;
    p.driver =
        r.text("driver", p.postscript ? "Flarion PostScript" : "Flarion Raster", kMaxNameBytes);
    p.port = r.text("port", "FILE:", kMaxNameBytes);
    p.comment = r.text("comment", "", kMaxTextBytes);
    p.location = r.text("location", "", kMaxTextBytes);
    p.colour = r.flag("colour", true);
    p.duplex = r.flag("duplex", false);
    p.collate = r.flag("collate", true);
    p.network = r.flag("network", false);
    p.driver_version = static_cast<WORD>(r.number("driver_version", 1, 0, 65535));
    p.max_copies = static_cast<std::int32_t>(r.number("max_copies", 999, 1, 32767));
    p.landscape_angle = static_cast<std::int32_t>(r.number("landscape_angle", 90, 0, 270));
    // The range above admits values such as 45, so the three accepted angles are tested
    // separately.
    if (p.landscape_angle != 0 && p.landscape_angle != 90 && p.landscape_angle != 270)
        r.at("landscape_angle").fail("must be 0, 90 or 270");
    p.status = readStatus(r);

    const auto resolutions = r.list("resolutions", kMaxResolutions);
    // A list with entries replaces the resolutions a Printer starts with; an absent or empty list
    // keeps them.
    if (!resolutions.empty()) p.resolutions.clear();
    for (std::size_t i = 0; i < resolutions.size(); ++i) {
        const json& v = resolutions[i].value();
        // The size must be known before v[0] and v[1] are read: indexing a const JSON array past
        // its end is undefined.
        if (!v.is_array() || v.size() != 2) resolutions[i].fail("must be [x, y] in dots per inch");
        Resolution res;
        res.x = static_cast<std::int32_t>(
            Reader(v[0], resolutions[i].path() + "/0").asNumber(72, 4800));
        res.y = static_cast<std::int32_t>(
            Reader(v[1], resolutions[i].path() + "/1").asNumber(72, 4800));
        p.resolutions.push_back(res);
    }

    for (const Reader& item : r.list("papers", kMaxPapers)) {
        Paper paper = readPaper(item);
        // Checked before the paper is added, otherwise it would find itself.
        if (p.paper(paper.id)) item.fail("repeats paper id " + std::to_string(paper.id));
        p.papers.push_back(std::move(paper));
    }
    // Must come before the next line, which takes the first paper as the fallback default.
    if (p.papers.empty()) r.fail("needs at least one paper");
    p.default_paper = static_cast<WORD>(r.number("default_paper", p.papers.front().id, 1, 32767));
    if (!p.paper(p.default_paper)) r.at("default_paper").fail("names no paper of the printer");

    for (const Reader& item : r.list("bins", kMaxBins)) {
        item.mustBeObject();
        Bin bin;
        bin.id = static_cast<WORD>(item.number("id", 0, 1, 32767));
        if (!item.has("id")) item.fail("needs an id");
        bin.name = item.text("name", "", kBinNameChars - 1);
        bin.keyword = item.text("keyword", bin.name, kMaxTextBytes);
        if (p.bin(bin.id)) item.fail("repeats bin id " + std::to_string(bin.id));
        p.bins.push_back(std::move(bin));
    }
    // Without bins the fallback is 0, and a value given in the file is kept as it is, because the
    // check below applies only when there are bins to match.
    p.default_bin = static_cast<WORD>(
        r.number("default_bin", p.bins.empty() ? 0 : p.bins.front().id, 0, 32767));
    if (!p.bins.empty() && !p.bin(p.default_bin))
        r.at("default_bin").fail("names no bin of the printer");

    p.output_folder = fallback_output;
    if (r.has("output")) {
        const Reader out = r.at("output");
        out.mustBeObject();
        const std::string folder = out.text("folder", "", 4096);
        // Joining paths this way keeps `base` in front of a relative folder, while an absolute
        // folder replaces it.
        if (!folder.empty()) p.output_folder = base / folder;
        bool documents = false;
        for (const Reader& item : out.list("formats", 4)) {
            if (!item.value().is_string()) item.fail("must be pdf or png");
            const std::string format = item.value().get<std::string>();
            if (format == "png") {
                p.png_pages = true;
            } else if (format == "pdf" || format == "ps") {
                documents = true;
            } else {
                item.fail("must be pdf, ps or png");
            }
        }
        // Document files are dropped only when png is the sole kind asked for. ["png"] gives pages
        // alone, ["png", "pdf"] gives both, and an empty or missing list gives documents.
        p.document_files = documents || !p.png_pages;
    }

    if (r.has("faults")) {
        const Reader f = r.at("faults");
        f.mustBeObject();
        p.faults.open_error = static_cast<DWORD>(f.number("open_error", 0, 0, 0xFFFF));
        for (const Reader& item : f.list("answer_minus_one", 64))
            p.faults.answer_minus_one.push_back(static_cast<WORD>(item.asNumber(1, 65535)));
        p.faults.turn_orientation = f.flag("turn_orientation", false);
        p.faults.change_fp_environment = f.flag("change_fp_environment", false);
        p.faults.start_page_delay_ms =
            static_cast<std::uint32_t>(f.number("start_page_delay_ms", 0, 0, 60000));
    }
    return p;
}

}  // namespace

Expected<PrinterSet, std::string> parsePrinterFile(std::string_view text, const std::string& origin,
                                                   const std::filesystem::path& base,
                                                   const std::filesystem::path& fallback_output) {
    json document;
    try {
        document = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        return Unexpected{origin + ": byte " + std::to_string(e.byte) + ": not valid JSON"};
    } catch (const json::exception& e) {
        // A number too large for any type, for one: the parser says where.
        return Unexpected{origin + ": not valid JSON: " + e.what()};
    }
    try {
        // The Reader refers to `document`, which is declared outside both try blocks and so lives
        // through the whole walk.
        const Reader root(document, "");
        root.mustBeObject();
        PrinterSet set;
        set.spooler_down = root.flag("spooler_down", false);
        for (const Reader& item : root.list("printers", kMaxPrinters)) {
            Printer printer = readPrinter(item, base, fallback_output);
            // Looked up before the printer is added, so that a match is an earlier entry.
            if (set.find(printer.name)) item.fail("repeats the printer name " + printer.name);
            set.printers.push_back(std::move(printer));
        }
        const std::string default_name = root.text("default", "", kMaxNameBytes);
        if (!default_name.empty()) {
            bool found = false;
            for (Printer& p : set.printers) {
                // Comparing addresses with the result of find() leaves the rules for matching
                // names to find(), the same ones the duplicate check uses. At most one printer is
                // marked.
                if (&p != set.find(default_name)) continue;
                p.is_default = found = true;
            }
            if (!found) root.at("default").fail("names no printer of the file");
        }
        return set;
    } catch (const BadValue& bad) {
        // The root's path is empty, so an error about the whole document is shown at "/".
        return Unexpected{origin + ": " + (bad.path.empty() ? "/" : bad.path) + ": " + bad.what};
    } catch (const json::exception& e) {
        return Unexpected{origin + ": " + e.what()};
    }
}

}  // namespace platform::spooler
