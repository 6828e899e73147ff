#include "cups_dests.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace platform::spooler {

namespace {

// What a destination of libcups's lists holds as options, and what this backend reads of one.
constexpr const char* kDestAttributes[] = {
    "auth-info-required",
    "device-uri",
    "job-sheets-default",
    "printer-info",
    "printer-is-accepting-jobs",
    "printer-is-shared",
    "printer-is-temporary",
    "printer-location",
    "printer-make-and-model",
    "printer-name",
    "printer-state",
    "printer-state-change-time",
    "printer-state-reasons",
    "printer-type",
    "printer-uri-supported",
};

// An attribute's values as an option's text, as libcups writes them: numbers in decimal, truth
// values as words, several values separated by commas.
std::string valueText(ipp_attribute_t* attribute) {
    std::string text;
    for (int i = 0; i < ippGetCount(attribute); ++i) {
        if (i > 0) text += ',';
        switch (ippGetValueTag(attribute)) {
            case IPP_TAG_INTEGER:
            case IPP_TAG_ENUM:
                text += std::to_string(ippGetInteger(attribute, i));
                break;
            case IPP_TAG_BOOLEAN:
                text += ippGetBoolean(attribute, i) ? "true" : "false";
                break;
            default:
                if (const char* value = ippGetString(attribute, i, nullptr)) text += value;
                break;
        }
    }
    return text;
}

// "Default NAME[/INSTANCE]" of an lpoptions file, the way libcups reads it.
std::optional<std::string> lpoptionsDefault(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find_first_of(" \t");
        if (space == std::string::npos || strncasecmp(line.c_str(), "default", space) != 0 ||
            space != 7)
            continue;
        const auto start = line.find_first_not_of(" \t", space);
        if (start == std::string::npos) continue;
        return line.substr(start, line.find_first_of(" \t", start) - start);
    }
    return std::nullopt;
}

// The default the user chose: LPDEST, PRINTER (but "lp"), the user's lpoptions, then the
// system's lpoptions; as "NAME" or "NAME/INSTANCE".
std::optional<std::string> chosenDefault() {
    if (const char* lpdest = std::getenv("LPDEST"); lpdest && *lpdest) return lpdest;
    if (const char* printer = std::getenv("PRINTER");
        printer && *printer && std::strcmp(printer, "lp") != 0)
        return printer;
    if (const char* home = std::getenv("HOME"); home && *home)
        if (auto chosen = lpoptionsDefault(std::string(home) + "/.cups/lpoptions")) return chosen;
    const char* root = std::getenv("CUPS_SERVERROOT");
    return lpoptionsDefault(std::string(root && *root ? root : "/etc/cups") + "/lpoptions");
}

}  // namespace

Dest namedDest(http_t* http, const std::string& name, DestAnswer& answer) {
    answer = DestAnswer::NoAnswer;
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", name.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kDestAttributes)), nullptr, kDestAttributes);
    const std::unique_ptr<ipp_t, void (*)(ipp_t*)> response(cupsDoRequest(http, request, "/"),
                                                            ippDelete);
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) answer = DestAnswer::Missing;
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) return nullptr;
    const char* found = nullptr;
    for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a;
         a = ippNextAttribute(response.get()))
        if (ippGetGroupTag(a) == IPP_TAG_PRINTER && ippGetName(a) &&
            std::strcmp(ippGetName(a), "printer-name") == 0)
            found = ippGetString(a, 0, nullptr);
    // The scheduler's own spelling of the name, as libcups's lookup keeps it.
    cups_dest_t* dests = nullptr;
    const int count = cupsAddDest(found && *found ? found : name.c_str(), nullptr, 0, &dests);
    Dest dest(count == 1 ? dests : nullptr);
    if (!dest) return nullptr;
    for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a;
         a = ippNextAttribute(response.get())) {
        const char* attribute = ippGetName(a);
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER || !attribute) continue;
        for (const char* wanted : kDestAttributes)
            if (std::strcmp(attribute, wanted) == 0)
                dest->num_options = cupsAddOption(attribute, valueText(a).c_str(),
                                                  dest->num_options, &dest->options);
    }
    answer = DestAnswer::Found;
    return dest;
}

bool isUserDefault(const cups_dest_t& dest) {
    if (const auto chosen = chosenDefault())
        return strcasecmp(chosen->c_str(), dest.name) == 0 && dest.instance == nullptr;
    const char* type = cupsGetOption("printer-type", dest.num_options, dest.options);
    return type && (std::strtoul(type, nullptr, 10) & CUPS_PRINTER_DEFAULT) != 0;
}

}  // namespace platform::spooler
