// accountd: a stand-in of the online account service for tests and demos. It serves the form API
// of the web account library over TLS on 127.0.0.1 and a free port, which it prints as
// "port N" on its first output line.
//
//   accountd --cert FILE --key FILE --credentials FILE --tenants FILE [--log FILE]
//            [--slow-ms N]
//
// credentials: one line "user:password", the service credentials every request must carry.
// tenants: one account a line, fields separated by tabs: subdomain, user name, password, e-mail,
// company, first name, last name, plan. Three subdomains behave badly on purpose: "slow" answers
// only after --slow-ms (default 10000), "boom" answers 500, "nonnum" answers 400 "oops", "binary"
// answers 200 with bytes that are no text.
// Requests are logged (path, host, field names, status), never a field's value.
#include <httplib.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/checked_io.h"
#include "platform/program/program.h"

namespace {

constexpr platform::ProgramText kProgram{
    "accountd",
    "accountd --cert FILE --key FILE --credentials FILE --tenants FILE [--log FILE]\n"
    "         [--slow-ms N]\n",
    "Stands in for the online account service of the web account library: serves its form API\n"
    "over TLS on 127.0.0.1 and a free port, which it prints as \"port N\" on its first line,\n"
    "until it is stopped.\n"
    "\n"
    "  --credentials FILE  one line \"user:password\": the service credentials every request\n"
    "                      must carry\n"
    "  --tenants FILE      one account a line, fields apart by tabs: subdomain, user name,\n"
    "                      password, e-mail, company, first name, last name, plan\n"
    "  --log FILE          requests (path, host, field names, status; never a value)\n"
    "  --slow-ms N         how long the subdomain \"slow\" takes to answer (10000)\n"
    "\n"
    "Exit status: 0 stopped; 1 a file, the certificate or the port cannot be used; 2 usage\n"
    "error.\n"};

// An account's host is its subdomain followed by this suffix, such as "acme.accounts.test".
constexpr const char* kHostSuffix = ".accounts.test";
constexpr const char* kCreationHost = "create.accounts.test";

// Fields up to plan stand in the order of a tenants line, and the aggregate initialisers below
// rely on that order.
struct Account {
    std::string subdomain, username, password, email, company, first_name, last_name, plan;
    std::string language;
};

// What the request handlers share. The mutex guards the accounts and the log; credentials and
// slow_ms are set before the server listens and then just read. The stop flag is atomic because it
// is read without the mutex.
struct Service {
    std::mutex mutex;
    std::map<std::string, Account> accounts;  // by subdomain
    std::string credentials;                  // "user:password"
    std::ofstream log;
    int slow_ms = 10000;
    std::atomic<bool> stopping{false};
};

// Keeps empty parts: "a,,b" split at commas gives three parts, and an empty text gives one empty
// part. The tenants file relies on this, since an empty field must not shift the ones after it.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Our own reading of a form body: "name=value" pairs joined by "&", values percent-encoded.
std::optional<std::vector<std::pair<std::string, std::string>>> decodeForm(
    const std::string& body) {
    std::vector<std::pair<std::string, std::string>> fields;
    // An empty body is a valid form without fields, unlike a malformed one, which gives no value
    // at all.
    if (body.empty()) return fields;
    for (const auto& pair : split(body, '&')) {
        const auto equals = pair.find('=');
        // One part without an equals sign spoils the whole form. A trailing "&" does so too, as
        // split then yields an empty last part.
        if (equals == std::string::npos) return std::nullopt;
        std::string value;
        // The value starts after the first equals sign, so "a=b=c" gives the value "b=c".
        const std::string raw = pair.substr(equals + 1);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '%') {
                // A digit beyond the end counts as invalid, so "%4" at the end of a value fails. A
                // full "%41" gives 4 * 16 + 1 = 65, the letter A; two characters are then skipped
                // and the loop skips the third.
                const int high = i + 1 < raw.size() ? hexValue(raw[i + 1]) : -1;
                const int low = i + 2 < raw.size() ? hexValue(raw[i + 2]) : -1;
                if (high < 0 || low < 0) return std::nullopt;
                value += static_cast<char>(high * 16 + low);
                i += 2;
            } else if (raw[i] == '+') {
                value += ' ';
            } else {
                value += raw[i];
            }
        }
        fields.emplace_back(pair.substr(0, equals), value);
    }
    return fields;
}

// Each character adds six bits, and a byte is taken off as soon as eight are there. "YT" brings
// twelve bits: the upper eight give "a" and four wait for the next character. "YTpi" as a whole
// gives "a:b". Decoding ends at the first "="; a character outside the alphabet gives an empty
// result.
std::string base64Decode(const std::string& text) {
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : text) {
        if (c == '=') break;
        const auto index = kAlphabet.find(c);
        if (index == std::string::npos) return {};
        buffer = (buffer << 6) | static_cast<unsigned>(index);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// Each input character is handled once, so the ampersands of the inserted entities are not escaped
// again.
std::string xmlEscape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

struct Endpoint {
    const char* path;
    // The names a request must carry, in exactly this order: serve compares them position by
    // position.
    std::vector<std::string> fields;
    bool creation;  // served by the creation host, not an account's host
};

// The handlers registered in runService keep references to these entries, so the table must live
// as long as the server.
const Endpoint kEndpoints[] = {
    {"/client/create",
     {"company_name", "subdomain", "username", "password", "first_name", "last_name", "email"},
     true},
    {"/capi/userinfo", {"username", "password"}, false},
    {"/authenticate/key", {"username", "password"}, false},
    {"/capi/reset_password", {"username", "email"}, false},
    {"/capi/update_password", {"username", "old_password", "new_password"}, false},
    {"/capi/set_language", {"username", "password", "language"}, false},
};

bool plausibleEmail(const std::string& email) {
    const auto at = email.find('@');
    return at != std::string::npos && at > 0 && email.find('.', at) != std::string::npos;
}

// The content type is plain text for every body sent through here, the XML of the user information
// included.
void answer(httplib::Response& response, int status, const std::string& body = {}) {
    response.status = status;
    response.set_content(body, "text/plain; charset=UTF-8");
}

// Checks run from the outside in: HTTP version, headers, credentials, form fields, host, and then
// the account itself. The first one that fails decides the status, so a request with several
// faults reports the earliest.
void serve(Service& service, const Endpoint& endpoint, const httplib::Request& request,
           httplib::Response& response) {
    std::string host = request.get_header_value("Host");
    // Cuts off the port, so "acme.accounts.test:8443" is compared and logged as
    // "acme.accounts.test".
    if (const auto colon = host.find(':'); colon != std::string::npos) host.resize(colon);
    // Collected before any check, so that refused requests are logged with their field names too.
    // A body that can't be decoded leaves the list empty.
    std::string names;
    const auto form = decodeForm(request.body);
    if (form) {
        for (const auto& [name, value] : *form) names += (names.empty() ? "" : ",") + name;
    }
    // Sends the answer and writes its log line. It takes the service mutex itself, and that mutex
    // is not recursive: code that holds the lock must release it before calling this, or the
    // thread would block on itself.
    const auto finish = [&](int status, const std::string& body = {}) {
        answer(response, status, body);
        const std::lock_guard lock(service.mutex);
        // std::endl flushes each line, so the log can be read while the service is still running.
        service.log << request.method << ' ' << endpoint.path << " host=" << host
                    << " version=" << request.version << " fields=" << names << " status=" << status
                    << std::endl;
    };

    if (request.version != "HTTP/1.0") return finish(505);
    if (request.get_header_value("Content-Type") !=
            "application/x-www-form-urlencoded; charset=UTF-8" ||
        request.get_header_value("Veltrane-API-Version") != "2") {
        return finish(415);
    }
    const std::string authorization = request.get_header_value("Authorization");
    // Searching backwards from position 0 matches at the very start or not at all. The prefix is
    // six characters long, and the rest is decoded and compared with the configured line.
    if (authorization.rfind("Basic ", 0) != 0 ||
        base64Decode(authorization.substr(6)) != service.credentials) {
        return finish(403);
    }
    // A missing or an extra field is refused as well as a misnamed one. From here on each name in
    // the endpoint's list has an entry in the map, though its value may be empty.
    if (!form || form->size() != endpoint.fields.size()) return finish(422);
    std::map<std::string, std::string> values;
    for (std::size_t i = 0; i < form->size(); ++i) {
        if ((*form)[i].first != endpoint.fields[i]) return finish(422);
        values[(*form)[i].first] = (*form)[i].second;
    }

    std::string subdomain;
    if (endpoint.creation) {
        if (host != kCreationHost) return finish(404);
        // A creation request names the new account in its form, whereas other requests name theirs
        // through the host.
        subdomain = values["subdomain"];
    } else {
        const std::string suffix = kHostSuffix;
        // The host must be longer than the suffix, so the subdomain is at least one character. For
        // "acme.accounts.test" that is 18 - 14 = 4 characters, "acme".
        if (host.size() <= suffix.size() ||
            host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0) {
            return finish(404);
        }
        subdomain = host.substr(0, host.size() - suffix.size());
    }
    // These subdomains are answered before the accounts are looked up, so they need no line in the
    // tenants file, and creating an account under such a name gets the same treatment.
    if (subdomain == "slow") {
        // Waits in steps of 20 ms, so that the stop flag is noticed soon; the default of 10000 ms
        // takes 500 steps. The mutex isn't held here, so other requests go on meanwhile.
        for (int waited = 0; waited < service.slow_ms && !service.stopping; waited += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return finish(200, "late");
    }
    if (subdomain == "boom") return finish(500, "boom");
    if (subdomain == "nonnum") return finish(400, "oops");
    // The length is given because the first byte is zero: without it the text would end before it
    // began.
    if (subdomain == "binary") return finish(200, std::string("\x00\xff\xfe<userinfo>\x80", 15));

    // Held from here for all use of the accounts. Whatever an answer needs is worked out under the
    // lock, and the lock is released before finish.
    std::unique_lock lock(service.mutex);
    if (endpoint.creation) {
        // Faults are gathered as bits, so one answer can report several: a taken subdomain with a
        // password that is too short gives 1 + 16 = 17, sent as decimal text.
        unsigned mask = 0;
        if (service.accounts.count(subdomain)) mask |= 0x1;
        if (subdomain.empty()) mask |= 0x2;
        if (!plausibleEmail(values["email"])) mask |= 0x20;
        if (values["password"].size() < 4) mask |= 0x10;
        if (mask != 0) {
            lock.unlock();
            return finish(400, std::to_string(mask));
        }
        // The check for a taken name and this insertion happen under one lock, so two requests at
        // the same time can't both create the same account.
        service.accounts[subdomain] = {subdomain,
                                       values["username"],
                                       values["password"],
                                       values["email"],
                                       values["company_name"],
                                       values["first_name"],
                                       values["last_name"],
                                       "free",
                                       ""};
        lock.unlock();
        return finish(200);
    }
    const auto found = service.accounts.find(subdomain);
    // An unknown subdomain is answered with 400 and a code, not with 401, which stands for a wrong
    // user name, password or e-mail.
    if (found == service.accounts.end()) {
        lock.unlock();
        return finish(400, "4");
    }
    Account& account = found->second;
    if (values["username"] != account.username) {
        lock.unlock();
        return finish(401);
    }
    const std::string path = endpoint.path;
    // Handled before the password check, since this request carries an e-mail address in place of
    // a password.
    if (path == "/capi/reset_password") {
        const bool match = values["email"] == account.email;
        lock.unlock();
        return finish(match ? 200 : 401);
    }
    // A password change proves itself with the old password; the remaining requests name that
    // field "password".
    const std::string& given =
        path == "/capi/update_password" ? values["old_password"] : values["password"];
    if (given != account.password) {
        lock.unlock();
        return finish(401);
    }
    if (path == "/capi/userinfo") {
        // Built while the lock is held, because account refers into the shared map. The recovery
        // address is the account's e-mail again.
        const std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<userinfo><company_name>" +
            xmlEscape(account.company) + "</company_name><email>" + xmlEscape(account.email) +
            "</email><recovery>" + xmlEscape(account.email) + "</recovery><first_name>" +
            xmlEscape(account.first_name) + "</first_name><last_name>" +
            xmlEscape(account.last_name) + "</last_name><plan_id>" + xmlEscape(account.plan) +
            "</plan_id></userinfo>\n";
        lock.unlock();
        return finish(200, xml);
    }
    if (path == "/authenticate/key") {
        // The key depends on nothing but the account, so repeated requests get the same one:
        // "key-acme-jane" for user jane of acme.
        const std::string key = "key-" + account.subdomain + "-" + account.username;
        lock.unlock();
        return finish(200, key);
    }
    if (path == "/capi/update_password") {
        // The same minimum as on creation, and 16 is the same code: the bit 0x10 set there for a
        // short password.
        if (values["new_password"].size() < 4) {
            lock.unlock();
            return finish(400, "16");
        }
        account.password = values["new_password"];
        lock.unlock();
        return finish(200);
    }
    // set_language: two letters.
    const std::string& language = values["language"];
    // Just the length is checked, so any two bytes are taken as a language.
    if (language.size() != 2) {
        lock.unlock();
        return finish(400, "1024");
    }
    account.language = language;
    lock.unlock();
    return finish(200);
}

// No value means that the file couldn't be opened; an empty file gives an empty line.
std::optional<std::string> readFirstLine(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    return line;
}

int runService(int argc, char** argv) {
    auto parsed = platform::optionValues(
        argc, argv, {"--cert", "--key", "--credentials", "--tenants", "--log", "--slow-ms"});
    if (!parsed) return platform::usageError(kProgram, parsed.error());
    std::map<std::string, std::string>& options = *parsed;
    for (const char* required : {"--cert", "--key", "--credentials", "--tenants"}) {
        if (!options.count(required))
            return platform::usageError(kProgram, std::string(required) + " missing");
    }
    Service service;
    if (options.count("--slow-ms")) {
        const std::string& text = options["--slow-ms"];
        // The end is compared as well, so "10s" is refused although it starts with a number.
        const auto [end, error] =
            std::from_chars(text.data(), text.data() + text.size(), service.slow_ms);
        if (error != std::errc() || end != text.data() + text.size() || service.slow_ms < 0)
            return platform::usageError(kProgram, "--slow-ms needs a number of milliseconds");
    }
    // A file that cannot be read is named with the system's reason.
    for (const char* name : {"--credentials", "--tenants"}) {
        if (const std::string why = platform::whyNotReadableFile(options[name]); !why.empty()) {
            std::fprintf(stderr, "accountd: %s\n", why.c_str());
            return 1;
        }
    }
    const auto credentials = readFirstLine(options["--credentials"]);
    std::ifstream tenants(options["--tenants"]);
    if (!credentials || !tenants) {
        std::fprintf(stderr, "accountd: %s: cannot be read\n",
                     options[credentials ? "--tenants" : "--credentials"].c_str());
        return 1;
    }
    service.credentials = *credentials;
    const std::string log = options.count("--log") ? options["--log"] : "/dev/null";
    // Cleared so that an error left over from an earlier call isn't reported as the reason why the
    // log can't be opened.
    errno = 0;
    // Opened for appending, so the lines of earlier runs are kept. Without --log, /dev/null gives
    // the handlers a working stream, and they need no special case.
    service.log.open(log, std::ios::app);
    if (!service.log) {
        std::fprintf(stderr, "accountd: %s: %s\n", log.c_str(),
                     errno != 0 ? std::strerror(errno) : "cannot be opened for writing");
        return 1;
    }
    for (std::string line; std::getline(tenants, line);) {
        const auto f = split(line, '\t');
        // Skips blank and short lines without a message; fields after the eighth are ignored. If a
        // subdomain appears twice, the later line replaces the earlier one.
        if (f.size() < 8) continue;
        service.accounts[f[0]] = {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], ""};
    }

    httplib::SSLServer server(options["--cert"].c_str(), options["--key"].c_str());
    if (!server.is_valid()) {
        std::fprintf(
            stderr,
            "accountd: the certificate %s or its key %s cannot be used (missing, unreadable "
            "or not PEM)\n",
            options["--cert"].c_str(), options["--key"].c_str());
        return 1;
    }
    for (const auto& endpoint : kEndpoints) {
        // The captured service is a local of this function. That holds because listen_after_bind
        // below doesn't return while the server is running.
        server.Post(endpoint.path, [&service, &endpoint](const httplib::Request& request,
                                                         httplib::Response& response) {
            serve(service, endpoint, request, response);
        });
    }
    // A request that names no known path or method is still logged.
    server.set_error_handler([&service](const httplib::Request& request, httplib::Response&) {
        const std::lock_guard lock(service.mutex);
        service.log << request.method << ' ' << request.path << " status=404" << std::endl;
    });
    // Binding is separate from listening so that the port is known, and can be printed, before the
    // call that blocks.
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "accountd: no port of 127.0.0.1 can be bound\n");
        return 1;
    }
    std::printf("port %d\n", port);
    // Output to a pipe is buffered, so without the flush a program waiting for the port line would
    // get nothing while the server runs.
    std::fflush(stdout);
    server.listen_after_bind();
    service.stopping = true;
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return platform::runProgram(kProgram, argc, argv, runService); }
