// The CUPS backend: destinations, their media, sources and abilities, and jobs, through libcups.
// Paper and bin ids are stored in settings, so they must not change between runs: standard
// sizes take the standard id, others a stable id from their keyword.
#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "backend.h"
#include "cups_connection.h"
#include "cups_dests.h"
#include "platform/base/errors.h"
#include "platform/spooler/types.h"

namespace platform::spooler {

namespace {

// Answers the spooler's questions about printers and jobs by asking a CUPS scheduler, with a new
// connection for each operation that needs one. A destination passes through describe(), which
// joins its live state to abilities cached until descriptionKey() changes, and the result is
// remembered for two seconds to serve settings lookups. Delivery finds the destination again,
// turns the DEVMODE into CUPS options, then creates a held job, sends the document and releases
// it, in that order. Both caches belong to the one CupsBackend and share its mutex, which its
// helpers lock themselves, so they must not be called with it held.
constexpr int kMaxDests = 256;
constexpr int kMaxMedia = 512;
constexpr int kMaxBins = 64;
constexpr std::size_t kMaxJobs = 1000;
constexpr std::size_t kMaxNameBytes = 220;
// How long what the scheduler said of a printer's settings serves calls that need no more:
// long enough for an application to set up and print a document, short enough that a queue
// changed by its administrator shows at once to a person.
constexpr auto kRecent = std::chrono::seconds(2);

// Owns the array that cupsGetDests2() allocates. Copying is deleted because two owners would free
// the same destinations twice, and count must stay the full number returned, even where a caller
// looks at fewer.
struct DestList {
    int count = 0;
    cups_dest_t* dests = nullptr;
    DestList() = default;
    DestList(const DestList&) = delete;
    DestList& operator=(const DestList&) = delete;
    ~DestList() { cupsFreeDests(count, dests); }
};

// Shared: a job in progress may still use what a newer description replaced.
using DestInfo = std::shared_ptr<cups_dinfo_t>;

DestInfo copyDestInfo(http_t* http, cups_dest_t* dest) {
    // A null answer gives an empty pointer, which callers treat as the scheduler not answering.
    // Otherwise the last holder frees the description.
    cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
    return info ? DestInfo(info, cupsFreeDestInfo) : nullptr;
}

// Sizes of the standard paper table, in 0.01 mm.
struct StandardPaper {
    WORD id;
    int width;
    int length;
};
constexpr StandardPaper kStandardPapers[] = {
    {1, 21590, 27940},  {3, 27940, 43180},  {5, 21590, 35560},  {6, 13970, 21590},
    {7, 18415, 26670},  {8, 29700, 42000},  {9, 21000, 29700},  {11, 14800, 21000},
    {12, 25700, 36400}, {13, 18200, 25700}, {14, 21590, 33020}, {20, 10478, 24130},
    {27, 11000, 22000}, {28, 16200, 22900}, {34, 25000, 35300}, {37, 9843, 19050},
};

// FNV-1a over the keyword, reduced to 257..32766: the remainder is 0..32509 and 257 is added. That
// stays above the system's own paper and bin ids and within a positive 16-bit DEVMODE field.
WORD stableId(const std::string& keyword, const std::vector<WORD>& taken) {
    std::uint32_t h = 2166136261u;
    for (const unsigned char c : keyword) h = (h ^ c) * 16777619u;
    WORD id = static_cast<WORD>(257 + h % (32767 - 257));
    // On a collision the next free id is taken, wrapping from 32767 to 257. The later keyword is
    // the one that moves, so its id then depends on the order of the list. The caps on media and
    // bins keep far fewer ids taken than there are, so the search ends.
    while (std::find(taken.begin(), taken.end(), id) != taken.end())
        id = static_cast<WORD>(id >= 32767 ? 257 : id + 1);
    return id;
}

WORD paperId(const cups_size_t& size, const std::vector<WORD>& taken) {
    for (const StandardPaper& s : kStandardPapers) {
        // Each side may differ by up to 1 mm, since 100 units are 1 mm: 21050 by 29650 still
        // counts as 21000 by 29700 and gets id 9. A second medium of the same size, such as a
        // borderless variant, finds 9 taken and gets an id from its keyword. Sides are not
        // swapped, so a rotated sheet does not match.
        if (std::abs(s.width - size.width) <= 100 && std::abs(s.length - size.length) <= 100 &&
            std::find(taken.begin(), taken.end(), s.id) == taken.end())
            return s.id;
    }
    return stableId(size.media, taken);
}

// Some keywords share an id: "main" and "tray-1" both want 1. If a printer reports both, the first
// listed gets 1 and the other falls through to stableId(), so ids stay unique within a printer.
WORD binId(const std::string& keyword, const std::vector<WORD>& taken) {
    static const std::pair<const char*, WORD> kKnown[] = {
        {"auto", 7},   {"main", 1},     {"tray-1", 1},          {"tray-2", 2},       {"tray-3", 3},
        {"manual", 4}, {"envelope", 5}, {"large-capacity", 11}, {"by-pass-tray", 4},
    };
    for (const auto& [name, id] : kKnown)
        if (keyword == name && std::find(taken.begin(), taken.end(), id) == taken.end()) return id;
    return stableId(keyword, taken);
}

std::string option(const cups_dest_t& dest, const char* name) {
    const char* v = cupsGetOption(name, dest.num_options, dest.options);
    return v ? v : "";
}

// The device URI without user:password@: it ends up in a registry key name.
std::string portOf(const std::string& uri) {
    const auto scheme = uri.find("://");
    if (scheme == std::string::npos) return uri;
    const auto host = scheme + 3;
    const auto at = uri.find('@', host);
    const auto slash = uri.find('/', host);
    if (at == std::string::npos || (slash != std::string::npos && at > slash)) return uri;
    return uri.substr(0, host) + uri.substr(at + 1);
}

DWORD statusOf(const cups_dest_t& dest) {
    DWORD status = 0;
    // In IPP, printer-state 5 is "stopped".
    if (option(dest, "printer-state") == "5") status |= PRINTER_STATUS_PAUSED;
    const std::string reasons = option(dest, "printer-state-reasons");
    static const std::pair<const char*, DWORD> kReasons[] = {
        {"media-jam", PRINTER_STATUS_PAPER_JAM},    {"media-empty", PRINTER_STATUS_PAPER_OUT},
        {"media-needed", PRINTER_STATUS_PAPER_OUT}, {"offline", PRINTER_STATUS_OFFLINE},
        {"toner-low", PRINTER_STATUS_TONER_LOW},    {"door-open", PRINTER_STATUS_DOOR_OPEN},
        {"paused", PRINTER_STATUS_PAUSED},
    };
    // Reasons come as one list whose words may carry a severity suffix, hence the substring
    // search. "media-empty-error" sets PRINTER_STATUS_PAPER_OUT here and PRINTER_STATUS_ERROR
    // below.
    for (const auto& [name, bit] : kReasons)
        if (reasons.find(name) != std::string::npos) status |= bit;
    if (reasons.find("-error") != std::string::npos) status |= PRINTER_STATUS_ERROR;
    return status;
}

// Compares whole values, and an attribute the printer does not report counts as unsupported.
bool supports(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, const char* attribute,
              const char* value) {
    ipp_attribute_t* a = cupsFindDestSupported(http, dest, info, attribute);
    if (!a) return false;
    for (int i = 0; i < ippGetCount(a); ++i) {
        const char* s = ippGetString(a, i, nullptr);
        if (s && std::strcmp(s, value) == 0) return true;
    }
    return false;
}

// Fills the abilities of p, whose driver must already be set because the version hash at the end
// reads it. On return p has at least one paper, which describe() relies on to tell a filled cache
// entry from a new one.
void readCapabilities(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, Printer& p) {
    std::vector<WORD> taken;
    const int media =
        std::min(cupsGetDestMediaCount(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT), kMaxMedia);
    for (int i = 0; i < media; ++i) {
        cups_size_t size{};
        if (!cupsGetDestMediaByIndex(http, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size))
            continue;
        // Sizes that are zero, negative or very large are left out before the arithmetic and
        // clamping below.
        if (size.width <= 0 || size.length <= 0 || size.width > 3276700 || size.length > 3276700)
            continue;
        Paper paper;
        paper.keyword = size.media;
        // Ids are handed out in list order and each is marked as taken before the next medium is
        // looked at, so no two papers of a printer share one.
        paper.id = paperId(size, taken);
        taken.push_back(paper.id);
        const char* local =
            cupsLocalizeDestMedia(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size);
        paper.name = cutUtf8(local ? local : size.media, kPaperNameChars - 1);
        // CUPS measures in 0.01 mm and Paper in 0.1 mm: a width of 21590 becomes 2159.
        paper.width = size.width / 10;
        paper.length = size.length / 10;
        // No margin may exceed a third of its side, so at least a third stays printable whatever
        // is reported. For a width of 2100 the left and right margins stop at 700 each.
        paper.margin_left = std::clamp(size.left / 10, 0, paper.width / 3);
        paper.margin_right = std::clamp(size.right / 10, 0, paper.width / 3);
        paper.margin_top = std::clamp(size.top / 10, 0, paper.length / 3);
        paper.margin_bottom = std::clamp(size.bottom / 10, 0, paper.length / 3);
        p.papers.push_back(std::move(paper));
    }
    cups_size_t chosen{};
    // The default is matched by keyword, since its id exists only in the list just built. If that
    // medium was skipped or cut off by kMaxMedia, nothing matches and the check further down picks
    // the first paper.
    if (cupsGetDestMediaDefault(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &chosen)) {
        for (const Paper& paper : p.papers)
            if (paper.keyword == chosen.media) p.default_paper = paper.id;
    }
    // With no usable medium reported, A4 with 4.2 mm margins stands in, which also makes the
    // front() below valid.
    if (p.papers.empty()) {
        Paper a4{9, "A4", "iso_a4_210x297mm", 2100, 2970, 42, 42, 42, 42};
        p.papers.push_back(a4);
    }
    if (!p.paper(p.default_paper)) p.default_paper = p.papers.front().id;

    // Papers and bins are numbered separately, so a paper and a bin may both have id 1.
    std::vector<WORD> bins_taken;
    if (ipp_attribute_t* sources = cupsFindDestSupported(http, dest, info, "media-source")) {
        for (int i = 0; i < std::min(ippGetCount(sources), kMaxBins); ++i) {
            const char* s = ippGetString(sources, i, nullptr);
            if (!s) continue;
            Bin bin;
            bin.keyword = s;
            bin.name = cutUtf8(s, kBinNameChars - 1);
            bin.id = binId(bin.keyword, bins_taken);
            bins_taken.push_back(bin.id);
            p.bins.push_back(std::move(bin));
        }
    }
    if (!p.bins.empty()) p.default_bin = p.bins.front().id;
    p.duplex = supports(http, dest, info, "sides", "two-sided-long-edge");
    p.colour = supports(http, dest, info, "print-color-mode", "color");
    if (ipp_attribute_t* copies = cupsFindDestSupported(http, dest, info, "copies")) {
        // ippGetRange() returns the lower bound and writes the upper one here. Only the upper
        // bound matters, and it is held to 1..9999.
        int upper = 1;
        ippGetRange(copies, 0, &upper);
        p.max_copies = std::clamp(upper, 1, 9999);
    } else {
        p.max_copies = 1;
    }
    p.collate = supports(http, dest, info, "multiple-document-handling",
                         "separate-documents-collated-copies");
    p.postscript = supports(http, dest, info, "document-format", "application/postscript");
    if (ipp_attribute_t* res = cupsFindDestSupported(http, dest, info, "printer-resolution")) {
        std::vector<Resolution> list;
        for (int i = 0; i < std::min(ippGetCount(res), 32); ++i) {
            ipp_res_t units{};
            int y = 0;
            int x = ippGetResolution(res, i, &y, &units);
            // Dots per centimetre become dots per inch in whole numbers: 236 gives 236 * 254 / 100
            // = 599, rounded down.
            if (units == IPP_RES_PER_CM) {
                x = x * 254 / 100;
                y = y * 254 / 100;
            }
            if (x >= 72 && x <= 4800 && y >= 72 && y <= 4800) list.push_back(Resolution{x, y});
        }
        // When no reported resolution is within 72 to 4800 on both axes, the resolutions p came
        // with are kept.
        if (!list.empty()) p.resolutions = list;
    }
    // The settings a DEVMODE carries change when the model or its media do.
    std::uint32_t h = 2166136261u;
    // The hash runs over the driver name and then the paper keywords in list order, so a
    // reordering of the media changes the version too.
    for (const unsigned char c : p.driver) h = (h ^ c) * 16777619u;
    for (const Paper& paper : p.papers)
        for (const unsigned char c : paper.keyword) h = (h ^ c) * 16777619u;
    // The upper 16 bits are folded into the lower ones, so that both halves of the hash affect the
    // 16-bit version.
    p.driver_version = static_cast<WORD>(h ^ (h >> 16));
}

class CupsBackend : public Backend {
public:
    const char* name() const override { return "cups"; }

    Expected<PrinterSet, DWORD> printers() override {
        const std::string server = currentServer();
        const auto http = CallConnection::open(server);
        if (!http) return Unexpected{RPC_S_SERVER_UNAVAILABLE};
        DestList list;
        list.count = cupsGetDests2(http.get(), &list.dests);
        // A scheduler without queues is a valid, empty answer. Only zero destinations together
        // with an error status is reported as a failure.
        if (list.count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
            return Unexpected{RPC_S_SERVER_UNAVAILABLE};
        PrinterSet set;
        for (int i = 0; i < std::min(list.count, kMaxDests); ++i) {
            // An instance is a saved set of options for a queue that is listed in its own right,
            // so counting it would show the same printer twice.
            if (list.dests[i].instance) continue;
            // A printer whose description cannot be read is left out, and the rest of the list
            // still stands.
            if (auto p = describe(http.get(), list.dests[i], list.dests[i].is_default != 0))
                set.printers.push_back(std::move(*p));
        }
        rememberAll(server, set);
        return set;
    }

    // One destination by name: one request rather than the whole list (two where the user may
    // choose a default of their own), or none where the caller needs only its settings and the
    // scheduler described it a moment ago.
    Expected<Printer, DWORD> printer(const std::string& name, Need need) override {
        const std::string server = currentServer();
        // Only callers content with settings may get a remembered answer, whose status can be up
        // to two seconds old. Others go to the scheduler, and their answer refreshes the memory.
        if (need == Need::Settings)
            if (auto recent = recall(server, name)) return std::move(*recent);
        const auto http = CallConnection::open(server);
        if (!http) return Unexpected{RPC_S_SERVER_UNAVAILABLE};
        DestAnswer answer = DestAnswer::NoAnswer;
        const Dest dest = namedDest(http.get(), name, answer);
        if (!dest) {
            // Dropped on either failure, so a later settings call cannot be served from an entry
            // the scheduler no longer confirms.
            forget(name);
            return Unexpected{answer == DestAnswer::Missing ? ERROR_INVALID_PRINTER_NAME
                                                            : RPC_S_SERVER_UNAVAILABLE};
        }
        // describe() locks m_mutex and releases it on return, and remember() locks it again, so
        // the two must stay separate steps.
        auto p = describe(http.get(), *dest, isUserDefault(*dest));
        if (!p) return Unexpected{RPC_S_SERVER_UNAVAILABLE};
        remember(server, name, *p);
        return std::move(*p);
    }

    DWORD deliver(const Printer& printer, const Delivery& d) override {
        // Output to a file needs no scheduler, so this comes before any connection is opened.
        if (!d.output.empty()) return placeDocument(printer.name, d.file, d.output);
        auto http = CallConnection::open(currentServer());
        if (!http) return RPC_S_SERVER_UNAVAILABLE;
        DestAnswer answer = DestAnswer::NoAnswer;
        const Dest dest = namedDest(http.get(), printer.name, answer);
        if (!dest)
            return answer == DestAnswer::Missing ? ERROR_INVALID_PRINTER_NAME
                                                 : RPC_S_SERVER_UNAVAILABLE;
        // Holding the shared pointer here keeps the description alive for the whole job, even if
        // another thread replaces the cached one.
        const DestInfo info = destInfo(http.get(), *dest);
        if (!info) return RPC_S_SERVER_UNAVAILABLE;
        cups_option_t* options = nullptr;
        int count = 0;
        const DEVMODEA& dm = d.devmode.dm;
        // A dmCopies of zero or less is sent as one copy.
        count = cupsAddOption("copies", std::to_string(std::max<int>(1, dm.dmCopies)).c_str(),
                              count, &options);
        const std::string media =
            fieldText(d.devmode.tail.paper_keyword, sizeof d.devmode.tail.paper_keyword);
        // An empty keyword sends no option, which leaves the choice of paper to the queue's own
        // default. The source below is treated the same way.
        if (!media.empty()) count = cupsAddOption("media", media.c_str(), count, &options);
        const std::string source =
            fieldText(d.devmode.tail.bin_keyword, sizeof d.devmode.tail.bin_keyword);
        if (!source.empty()) count = cupsAddOption("media-source", source.c_str(), count, &options);
        const char* sides = dm.dmDuplex == DMDUP_VERTICAL     ? "two-sided-long-edge"
                            : dm.dmDuplex == DMDUP_HORIZONTAL ? "two-sided-short-edge"
                                                              : "one-sided";
        // Sides and colour are sent only to printers that reported the ability.
        if (printer.duplex) count = cupsAddOption("sides", sides, count, &options);
        if (printer.colour)
            count = cupsAddOption("print-color-mode",
                                  dm.dmColor == DMCOLOR_COLOR ? "color" : "monochrome", count,
                                  &options);
        // In the IPP standard, orientation 3 is portrait and 4 is landscape.
        count = cupsAddOption("orientation-requested",
                              dm.dmOrientation == DMORIENT_LANDSCAPE ? "4" : "3", count, &options);
        // Collation makes a difference only with more than one copy, so a single copy goes without
        // the option.
        if (printer.collate && dm.dmCopies > 1)
            count = cupsAddOption("multiple-document-handling",
                                  dm.dmCollate ? "separate-documents-collated-copies"
                                               : "separate-documents-uncollated-copies",
                                  count, &options);
        // Creates the job held, which sendJob() depends on: without it the scheduler could start
        // printing before the document is complete.
        count = cupsAddOption("job-hold-until", "indefinite", count, &options);
        int job = 0;
        DWORD error = sendJob(http, dest.get(), info.get(), d, count, options, job);
        // cupsAddOption() allocated the array, and this is reached whether or not the job was
        // sent.
        cupsFreeOptions(count, options);
        // The queue's job is named as CUPS names it (lpstat, cancel): the spooler's own number
        // means nothing to the scheduler. A stopped queue keeps it, and says so.
        if (error == 0)
            std::fprintf(stderr, "spooler: printer \"%s\": job %u queued as %s-%d%s\n",
                         printer.name.c_str(), d.job_id, dest->name, job,
                         option(*dest, "printer-state") == "5"
                             ? ", where it waits: the queue is stopped"
                             : "");
        return error;
    }

    // Asked for only what a job entry shows: libcups's own job list asks for every job's eleven
    // attributes, and a queue of held jobs made that the largest part of printing a page.
    std::vector<JobEntry> jobs(const Printer& printer, std::size_t limit) override {
        // Also returned as it is when the scheduler cannot be reached or refuses, so an empty list
        // does not prove that the queue is empty.
        std::vector<JobEntry> out;
        // Requests above 1000 jobs are cut to 1000, and zero returns before a connection is made.
        limit = std::min(limit, kMaxJobs);
        if (limit == 0) return out;
        const auto http = CallConnection::open(currentServer());
        if (!http) return out;
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
        char uri[HTTP_MAX_URI];
        // The URI names the queue and not the route to it: the request travels over the connection
        // opened above. The call also percent-encodes characters in the name that a URI cannot
        // hold.
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                         "/printers/%s", printer.name.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                     "not-completed");
        static const char* const kWanted[] = {"job-id", "job-name", "job-state",
                                              "time-at-creation"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(std::size(kWanted)), nullptr, kWanted);
        // The scheduler reads a held job's attributes from its spool files: a caller that wants
        // the first job (whether the queue answers, or holds anything) should not wait for all.
        if (limit < kMaxJobs)
            ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit",
                          static_cast<int>(limit));
        // cupsDoRequest() frees the request, so only the answer needs an owner.
        const std::unique_ptr<ipp_t, void (*)(ipp_t*)> answer(
            cupsDoRequest(http.get(), request, "/"), ippDelete);
        if (!answer) return out;
        // Each job is a group of its own; a group without an id is no job.
        ipp_attribute_t* a = ippFirstAttribute(answer.get());
        // The outer loop skips attributes outside a job group, and the inner one consumes a run of
        // job attributes until the group tag changes. Both move the same cursor, so each job
        // starts where the last one ended. The size test also enforces the limit if more jobs come
        // back than were asked for.
        while (a && out.size() < limit) {
            while (a && ippGetGroupTag(a) != IPP_TAG_JOB) a = ippNextAttribute(answer.get());
            if (!a) break;
            int id = 0;
            ipp_jstate_t state = IPP_JSTATE_PENDING;
            JobEntry job;
            for (; a && ippGetGroupTag(a) == IPP_TAG_JOB; a = ippNextAttribute(answer.get())) {
                const char* name = ippGetName(a);
                const ipp_tag_t tag = ippGetValueTag(a);
                // An attribute without a name is a separator and has nothing to compare. The loop
                // header still moves past it.
                if (!name) continue;
                // Name and value type must both match before a value is read, so an attribute of
                // an unexpected type leaves the default in place.
                if (std::strcmp(name, "job-id") == 0 && tag == IPP_TAG_INTEGER) {
                    id = ippGetInteger(a, 0);
                } else if (std::strcmp(name, "job-state") == 0 && tag == IPP_TAG_ENUM) {
                    state = static_cast<ipp_jstate_t>(ippGetInteger(a, 0));
                } else if (std::strcmp(name, "job-name") == 0 &&
                           (tag == IPP_TAG_NAME || tag == IPP_TAG_NAMELANG)) {
                    const char* title = ippGetString(a, 0, nullptr);
                    job.document = cutUtf8(title ? title : "", 1024);
                } else if (std::strcmp(name, "time-at-creation") == 0 && tag == IPP_TAG_INTEGER) {
                    // The scheduler counts in seconds. The value is widened before it is
                    // multiplied, because 1700000000 * 1000 does not fit in 32 bits.
                    job.submitted_ms = static_cast<std::int64_t>(ippGetInteger(a, 0)) * 1000;
                }
            }
            if (id <= 0) continue;
            job.id = static_cast<DWORD>(id);
            job.printer = printer.name;
            job.datatype = "RAW";
            // States not named here, such as pending, show as 0. A stopped job counts as paused
            // and in error at once.
            job.status = state == IPP_JSTATE_HELD         ? JOB_STATUS_PAUSED
                         : state == IPP_JSTATE_PROCESSING ? JOB_STATUS_PRINTING
                         : state == IPP_JSTATE_STOPPED    ? JOB_STATUS_PAUSED | JOB_STATUS_ERROR
                                                          : 0;
            out.push_back(std::move(job));
        }
        return out;
    }

    DWORD controlJob(const Printer& printer, DWORD id, DWORD command) override {
        // Cancel and delete do the same thing here. Pausing, resuming and other commands are
        // refused before a connection is opened.
        if (command != JOB_CONTROL_CANCEL && command != JOB_CONTROL_DELETE)
            return ERROR_NOT_SUPPORTED;
        const auto http = CallConnection::open(currentServer());
        if (!http) return RPC_S_SERVER_UNAVAILABLE;
        // The last argument asks for a cancel without purging the job's files. Any refusal by the
        // scheduler, whatever its reason, is reported as ERROR_INVALID_PARAMETER.
        return cupsCancelJob2(http.get(), printer.name.c_str(), static_cast<int>(id), 0) <=
                       IPP_STATUS_OK_CONFLICTING
                   ? 0
                   : ERROR_INVALID_PARAMETER;
    }

private:
    std::optional<Printer> describe(http_t* http, cups_dest_t& dest, bool is_default) {
        // Everything set before the lock comes from the destination's own options and costs no
        // request. Only the abilities need the scheduler, and they are what the cache saves.
        Printer p;
        p.name = cutUtf8(dest.name, kMaxNameBytes);
        p.is_default = is_default;
        p.driver = cutUtf8(option(dest, "printer-make-and-model"), kMaxNameBytes);
        if (p.driver.empty()) p.driver = "IPP Everywhere";
        p.port = cutUtf8(portOf(option(dest, "device-uri")), kMaxNameBytes);
        p.comment = cutUtf8(option(dest, "printer-info"), 1024);
        p.location = cutUtf8(option(dest, "printer-location"), 1024);
        p.network = (std::strtoul(option(dest, "printer-type").c_str(), nullptr, 10) &
                     CUPS_PRINTER_REMOTE) != 0;
        p.status = statusOf(dest);
        // Capabilities are read once per destination and kept until its description changes.
        const std::string key = descriptionKey(dest);
        // Held while the abilities are read, so two threads do not fetch the same large
        // description at once. The price is that other users of either cache wait for that
        // request.
        std::lock_guard lock(m_mutex);
        Described& cached = m_described[p.name];
        // The second test catches an entry that operator[] has just created, or one whose first
        // read failed and left it empty.
        if (cached.key != key || cached.printer.papers.empty()) {
            DestInfo info = copyDestInfo(http, &dest);
            // The key is written only after a successful read, so a failure here makes the next
            // call try again.
            if (!info) return std::nullopt;
            cached.printer = p;
            readCapabilities(http, &dest, info.get(), cached.printer);
            cached.key = key;
            cached.info = std::move(info);
        }
        // The cached copy supplies the abilities, and what can change without altering the key is
        // laid over it: default flag, status, comment and location. A queue that is paused
        // therefore shows as paused without its media being read again.
        Printer full = cached.printer;
        full.is_default = p.is_default;
        full.status = p.status;
        full.comment = p.comment;
        full.location = p.location;
        return full;
    }

    // The job is made held and let go only once its document is in whole, so that a job that
    // failed on the way (a scheduler stopped, a write cut) never prints, however late the
    // scheduler takes in what it was sent; it is then cancelled on a connection of its own.
    static DWORD sendJob(CallConnection& connection, cups_dest_t* dest, cups_dinfo_t* info,
                         const Delivery& d, int count, cups_option_t* options, int& job) {
        http_t* http = connection.get();
        const std::string title = d.document;
        // On success job receives the scheduler's number, which the steps below and the caller's
        // message use. On failure there is no job to cancel.
        if (cupsCreateDestJob(http, dest, info, &job, title.c_str(), count, options) >
            IPP_STATUS_OK_CONFLICTING)
            return ERROR_INVALID_PRINTER_STATE;
        // The order matters: releaseJob() runs only if sendDocument() reported the whole document
        // as accepted.
        if (sendDocument(connection, dest, info, job, d) && releaseJob(http, job)) return 0;
        if (const auto other = CallConnection::open(currentServer()))
            cupsCancelJob2(other.get(), dest->name, job, 0);
        return ERROR_INVALID_PRINTER_STATE;
    }

    static bool sendDocument(CallConnection& connection, cups_dest_t* dest, cups_dinfo_t* info,
                             int job, const Delivery& d) {
        http_t* http = connection.get();
        const char* format =
            d.format == DocumentFormat::Pdf ? CUPS_FORMAT_PDF : CUPS_FORMAT_POSTSCRIPT;
        // The final 1 marks this as the job's last document. Any status but HTTP_STATUS_CONTINUE
        // means that the scheduler is not ready for data.
        if (cupsStartDestDocument(http, dest, info, job, d.document.c_str(), format, 0, nullptr,
                                  1) != HTTP_STATUS_CONTINUE)
            return false;
        std::ifstream in(d.file, std::ios::binary);
        char buffer[65536];
        bool ok = true;
        while (ok && in) {
            in.read(buffer, sizeof buffer);
            // The last read usually comes up short and ends the loop, but its bytes still have to
            // go out, so the count is tested and not the stream. A file of 100000 bytes is sent as
            // 65536 and then 34464.
            if (in.gcount() > 0)
                ok = cupsWriteRequestData(http, buffer, static_cast<std::size_t>(in.gcount())) ==
                     HTTP_STATUS_CONTINUE;
            connection.extend();
        }
        // The finishing call stands first so that it runs even after a failed write and the open
        // request is ended. The result is true only if both went well.
        return cupsFinishDestDocument(http, dest, info) <= IPP_STATUS_OK_CONFLICTING && ok;
    }

    static bool releaseJob(http_t* http, int job) {
        ipp_t* request = ippNewRequest(IPP_OP_RELEASE_JOB);
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                         "/jobs/%d", job);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        // Only the status matters, so the answer is deleted at once; ippDelete() accepts null.
        // cupsLastError() refers to this thread's latest request, so no other CUPS call may come
        // between the two lines.
        ippDelete(cupsDoRequest(http, request, "/jobs/"));
        return cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
    }

    // What the scheduler said of each printer a moment ago, by name in lower case: setting up
    // one page asks for the same printer's settings a few dozen times.
    struct Seen {
        Printer printer;
        // A steady clock, so that setting the system time neither prolongs nor cuts short an
        // entry's life.
        std::chrono::steady_clock::time_point at;
    };

    // Changes only A to Z, whatever the locale, and leaves the bytes of UTF-8 letters as they are.
    // Every access to m_seen must go through it, or lookups would miss.
    static std::string lowered(const std::string& name) {
        std::string out = name;
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }

    std::optional<Printer> recall(const std::string& server, const std::string& name) {
        std::lock_guard lock(m_mutex);
        // The same queue name on another scheduler is another printer, so nothing seen there is
        // used.
        if (server != m_seen_server) return std::nullopt;
        const auto it = m_seen.find(lowered(name));
        // An entry exactly two seconds old still serves. Older ones are ignored but stay in the
        // map until they are replaced, forgotten or cleared.
        if (it == m_seen.end() || std::chrono::steady_clock::now() - it->second.at > kRecent)
            return std::nullopt;
        return it->second.printer;
    }

    void remember(const std::string& server, const std::string& name, const Printer& p) {
        std::lock_guard lock(m_mutex);
        // m_seen holds the printers of one scheduler at a time, so a change of server empties it
        // before the new entry goes in.
        if (server != m_seen_server) {
            m_seen.clear();
            m_seen_server = server;
        }
        m_seen[lowered(name)] = Seen{p, std::chrono::steady_clock::now()};
    }

    // The whole list replaces what was seen: a printer missing from it has gone.
    void rememberAll(const std::string& server, const PrinterSet& set) {
        std::lock_guard lock(m_mutex);
        m_seen.clear();
        m_seen_server = server;
        const auto now = std::chrono::steady_clock::now();
        for (const Printer& p : set.printers) m_seen[lowered(p.name)] = Seen{p, now};
    }

    void forget(const std::string& name) {
        std::lock_guard lock(m_mutex);
        m_seen.erase(lowered(name));
    }

    // The settings a job's options and a printer's abilities come from change with these.
    static std::string descriptionKey(const cups_dest_t& dest) {
        // The line breaks keep the fields apart, so that "ab" with "c" and "a" with "bc" give
        // different keys. State and comment are left out because they change often and do not
        // affect the abilities.
        return option(dest, "printer-make-and-model") + "\n" + option(dest, "device-uri") + "\n" +
               option(dest, "printer-type");
    }

    // The scheduler's full description of a destination, as read for its abilities while it
    // still holds (it is one of the largest answers the scheduler gives), else read afresh.
    DestInfo destInfo(http_t* http, cups_dest_t& dest) {
        {
            // The inner block releases the lock before the fallback below, so a slow request made
            // there does not hold up other threads.
            std::lock_guard lock(m_mutex);
            // The name is cut just as describe() cuts it, since that is the form m_described is
            // keyed by.
            const auto it = m_described.find(cutUtf8(dest.name, kMaxNameBytes));
            if (it != m_described.end() && it->second.info &&
                it->second.key == descriptionKey(dest))
                return it->second.info;
        }
        // A description read here serves this job only; describe() alone fills the cache.
        return copyDestInfo(http, &dest);
    }

    // The three members belong together: printer and info are valid only for the destination whose
    // descriptionKey() equals key, and describe() replaces them under one lock.
    struct Described {
        std::string key;  // descriptionKey() of what was read
        Printer printer;
        DestInfo info;
    };

    // Guards the three members below.
    std::mutex m_mutex;
    // Abilities by printer name as cut by describe(). Entries have no time limit and are replaced
    // when their key no longer matches.
    std::map<std::string, Described> m_described;
    std::string m_seen_server;
    std::map<std::string, Seen> m_seen;
};

}  // namespace

std::shared_ptr<Backend> cupsBackend() {
    // One instance for the whole process, created on first use, so that its caches last between
    // calls.
    static const std::shared_ptr<Backend> backend = std::make_shared<CupsBackend>();
    return backend;
}

// Opens a connection and drops it at once, so the answer holds only for that moment and later
// calls must still handle a failed open.
bool cupsServerAnswers() { return static_cast<bool>(CallConnection::open(currentServer())); }

std::string cupsSchedulerName() {
    // Clears a server set earlier on this thread, so that cupsServer() gives the configured one.
    cupsSetServer(nullptr);
    const std::string server = cupsServer();
    // A name that begins with a slash is a local socket and has no port; any other gets one, as in
    // "localhost:631".
    return server.starts_with('/') ? server : server + ':' + std::to_string(ippPort());
}

}  // namespace platform::spooler
