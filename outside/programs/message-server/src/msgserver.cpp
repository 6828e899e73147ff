// msgserver: the message server stand-in. See ../README.md.
#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/program/program.h"

namespace {

constexpr platform::ProgramText kProgram{
    "msgserver", "msgserver --scenario DIR --cert CERT.pem --key KEY.pem --log DIR\n",
    "Stands in for the message server of the messaging library: serves TLS on 127.0.0.1 and a\n"
    "free port, which it prints as \"port N\" on its first line, until it is stopped. A POST is\n"
    "answered from the scenario folder DIR (response.xml, else one part a request type);\n"
    "GET /assets/PATH serves its assets folder; /fault/MODE answers with a fault. Every request\n"
    "is logged in the log folder (requests.log and request-N.xml). See\n"
    "outside/programs/message-server/README.md.\n"
    "\n"
    "Exit status: 0 stopped; 1 the log folder, the certificate or the port cannot be used;\n"
    "2 usage error.\n"};

namespace fs = std::filesystem;

// The state shared by the request handlers, which httplib runs on several threads. The mutex
// guards `log` and `posts`. `port` is set once, before listening starts. Scenario files are read
// again for each request, so a test can change the answers while the server runs.
struct Server {
    fs::path scenario;
    fs::path log_dir;
    std::ofstream log;
    std::mutex mutex;
    int posts = 0;
    int port = 0;
    std::atomic<bool> stopping{false};
};

// A missing file gives nullopt and an empty one an empty string. answerFor relies on the
// difference: an empty part file is still a part, a missing one is skipped.
std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The request part types of a request document, in order, each once.
std::vector<std::string> partTypes(const std::string& body) {
    std::vector<std::string> types;
    std::set<std::string> seen;
    // The space after the tag name keeps longer names such as "<requests>" out.
    for (std::size_t at = body.find("<request "); at != std::string::npos;
         at = body.find("<request ", at + 1)) {
        const std::size_t end = body.find('>', at);
        const std::size_t type = body.find(" type=\"", at);
        // A type attribute found beyond this tag's ">" belongs to a later element, so this one
        // counts as having no type.
        if (end == std::string::npos || type == std::string::npos || type > end) continue;
        // The searched text, a space and type=" together, is 7 characters long, so the value
        // begins 7 after its start.
        const std::size_t first = type + 7;
        const std::size_t last = body.find('"', first);
        if (last == std::string::npos || last > end) continue;
        std::string name = body.substr(first, last - first);
        // The set only tells whether a name is new; the vector keeps the order of first
        // appearance. Types b, a, b give b, a.
        if (seen.insert(name).second) types.push_back(std::move(name));
    }
    return types;
}

// The answer to a request document: the scenario's "response.xml" when it has one, else a
// multipart document of the scenario's "<type>.xml" for each request part type, followed by
// "servercookies.xml" when present.
std::string answerFor(const Server& server, const std::string& body) {
    // A whole response wins over everything else: neither the parts nor the cookies are looked at.
    if (auto whole = readFile(server.scenario / "response.xml")) return *whole;
    std::string answer = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<multipart>\n";
    for (const auto& type : partTypes(body)) {
        // The type becomes a file name under the scenario folder, so one holding a slash or two
        // dots is passed over. Like a type without a file, it adds nothing to the answer.
        if (type.find('/') != std::string::npos || type.find("..") != std::string::npos) continue;
        if (auto part = readFile(server.scenario / (type + ".xml"))) answer += *part;
    }
    if (auto cookies = readFile(server.scenario / "servercookies.xml")) answer += *cookies;
    return answer + "</multipart>\n";
}

// Waits up to a minute, in short slices so that the server can still stop.
void stall(const Server& server) {
    for (int i = 0; i < 600 && !server.stopping; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Fault modes, chosen by the last segment of a "/fault/..." address. True when `mode` is one.
bool fault(Server& server, const std::string& mode, const std::string& body,
           httplib::Response& response) {
    if (mode == "500") {
        response.status = 500;
        response.set_content("server error", "text/plain");
    } else if (mode == "notxml") {
        response.set_content("this is not XML <", "text/xml");
    } else if (mode == "truncated") {
        // Announces the whole answer, sends half of it and closes the connection.
        const std::string whole = answerFor(server, body);
        // httplib calls a content provider after the handler has returned, hence the copy of the
        // answer in the lambda. The first call, at offset 0, sends half: 50 bytes of an announced
        // 101. The next comes with offset 50 and returns false, which makes httplib give up the
        // response and close the connection.
        response.set_content_provider(
            whole.size(), "text/xml",
            [whole](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset > 0) return false;
                sink.write(whole.data(), whole.size() / 2);
                return true;
            });
    } else if (mode == "stalled") {
        // One byte of the announced 100 goes out, then nothing until the wait ends and false drops
        // the connection. The wait happens while the body is sent, after the handler has released
        // the mutex, so other requests are still answered meanwhile.
        response.set_content_provider(100, "text/xml",
                                      [&server](std::size_t, std::size_t, httplib::DataSink& sink) {
                                          sink.write("<", 1);
                                          stall(server);
                                          return false;
                                      });
    } else if (mode == "loop") {
        response.status = 302;
        // The redirect leads back to this same mode, so a client that follows it goes round until
        // its own limit on redirects. GET serves the fault modes too, so a client that turns the
        // POST into a GET stays in the loop.
        response.set_header("Location", "/fault/loop");
    } else if (mode == "file") {
        response.status = 302;
        response.set_header("Location", "file:///etc/passwd");
    } else if (mode == "http") {
        response.status = 302;
        // The same port, but with the plain http scheme, although the server speaks only TLS
        // there.
        response.set_header("Location", "http://127.0.0.1:" + std::to_string(server.port) + "/");
    } else if (mode == "lowercase") {
        response.status = 302;
        response.set_header("location", "/");
    } else if (mode == "relative") {
        response.status = 302;
        // A client that repeats its POST there gets the scenario's usual answer. One that changes
        // to GET finds no route and gets a 404, which the error handler logs.
        response.set_header("Location", "/messages/after-redirect");
    } else if (mode == "nolocation") {
        response.status = 302;
    } else if (mode == "huge") {
        // Announces 2^40 bytes (1 TiB) and sends none of them: the provider gives up on its first
        // call, so a client sees only the length.
        response.set_content_provider(
            std::size_t{1} << 40, "text/xml",
            [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
    } else if (mode == "nolength") {
        const std::string whole = answerFor(server, body);
        // A chunked answer has no Content-Length. Each call sends at most 7 bytes as a chunk of
        // its own: 16 bytes go out as 7, 7 and 2, and the call at offset 16 ends the body with
        // done().
        response.set_chunked_content_provider("text/xml", [whole](std::size_t offset,
                                                                  httplib::DataSink& sink) {
            if (offset < whole.size()) {
                sink.write(whole.data() + offset, std::min<std::size_t>(7, whole.size() - offset));
            } else {
                sink.done();
            }
            return true;
        });
    } else {
        // For a POST an unknown mode is no error: onPost goes on to the ordinary answer.
        return false;
    }
    return true;
}

// The caller must hold the server's mutex, so that lines of different threads do not mix. A line
// reads like "POST /messages status=200 parts=a,b". std::endl flushes it, so a test can read the
// log while the server runs.
void logLine(Server& server, const httplib::Request& request, int status,
             const std::string& detail) {
    server.log << request.method << ' ' << request.path << " status=" << status;
    if (!detail.empty()) server.log << ' ' << detail;
    server.log << std::endl;
}

void onPost(Server& server, const httplib::Request& request, httplib::Response& response) {
    // Held for the whole handler, so that a request's number, its kept file and its log line
    // follow one order.
    const std::lock_guard lock(server.mutex);
    // Numbers start at 1 in each run and count the POSTs to fault addresses too.
    const int number = ++server.posts;
    // Each request document is kept byte for byte for the tests to compare.
    std::ofstream(server.log_dir / ("request-" + std::to_string(number) + ".xml"), std::ios::binary)
        << request.body;
    std::string types;
    for (const auto& type : partTypes(request.body)) types += (types.empty() ? "" : ",") + type;
    static const std::string kFault = "/fault/";
    if (request.path.rfind(kFault, 0) == 0 &&
        fault(server, request.path.substr(kFault.size()), request.body, response)) {
        logLine(server, request, response.status, "parts=" + types);
        return;
    }
    response.set_content(answerFor(server, request.body), "text/xml");
    logLine(server, request, 200, "parts=" + types);
}

// "Tue, 15 Dec 2026 05:00:00 GMT" for a file time.
std::string httpDate(std::time_t time) {
    // The day and month names come from fixed tables because HTTP dates are English whatever the
    // locale. tm_year counts from 1900, so 126 is printed as 2026. The result has 29 characters,
    // which fit the buffer.
    std::tm utc{};
    gmtime_r(&time, &utc);
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday],
                  utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return text;
}

std::optional<std::time_t> parseHttpDate(const std::string& text) {
    std::tm parsed{};
    const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parsed);
    // Text left over after "GMT" makes the date invalid. An empty string, as when the header is
    // absent, fails too, so such a request never gets a 304.
    if (!end || *end) return std::nullopt;
    // timegm reads the fields as UTC; mktime would shift them by the local time zone.
    return timegm(&parsed);
}

// GET /assets/<path>: a file of the scenario's "assets" folder, with Last-Modified from its
// modification time and 304 when If-Modified-Since is not older. GET /fault/<mode> as for POST.
void onGet(Server& server, const httplib::Request& request, httplib::Response& response) {
    const std::lock_guard lock(server.mutex);
    static const std::string kFault = "/fault/";
    if (request.path.rfind(kFault, 0) == 0 &&
        fault(server, request.path.substr(kFault.size()), request.body, response)) {
        logLine(server, request, response.status, "");
        return;
    }
    const std::string relative = request.path.substr(std::string("/assets/").size());
    const fs::path root = server.scenario / "assets";
    // Resolves ".." in the text alone, before the disk is touched: "../response.xml" becomes the
    // scenario's own response.xml.
    const fs::path file = (root / relative).lexically_normal();
    // The file lies under the assets folder only if every component of the root matches the start
    // of its path. For "../response.xml" the comparison stops at "assets", before the root's end,
    // and the answer is 404.
    const auto [root_end, unused] =
        std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    std::error_code error;
    if (root_end != root.end() || !fs::is_regular_file(file, error)) {
        response.status = 404;
        logLine(server, request, 404, "");
        return;
    }
    const struct stat info = [&file] {
        struct stat s {};
        ::stat(file.c_str(), &s);
        return s;
    }();
    const std::string since = request.get_header_value("If-Modified-Since");
    response.set_header("Last-Modified", httpDate(info.st_mtime));
    // Equal times count as unchanged: a client that sends back the Last-Modified it was given gets
    // a 304. Both times are whole seconds.
    if (const auto when = parseHttpDate(since); when && info.st_mtime <= *when) {
        response.status = 304;
        logLine(server, request, 304, "since=" + since);
        return;
    }
    response.set_content(readFile(file).value_or(""), "application/octet-stream");
    logLine(server, request, 200, since.empty() ? "" : "since=" + since);
}

std::string option(const std::map<std::string, std::string>& options, const char* name) {
    const auto found = options.find(name);
    return found == options.end() ? std::string() : found->second;
}

int serve(int argc, char** argv) {
    const auto parsed =
        platform::optionValues(argc, argv, {"--scenario", "--cert", "--key", "--log"});
    if (!parsed) return platform::usageError(kProgram, parsed.error());
    const std::map<std::string, std::string>& options = *parsed;
    for (const char* required : {"--scenario", "--cert", "--key", "--log"}) {
        if (!options.count(required))
            return platform::usageError(kProgram, std::string(required) + " missing");
    }
    // The handlers below hold references to this object. It is declared before `http`, so it is
    // destroyed after it.
    Server server;
    server.scenario = option(options, "--scenario");
    server.log_dir = option(options, "--log");
    // What the system said is told, with the path it said it of.
    std::error_code error;
    fs::create_directories(server.log_dir, error);
    if (error) {
        std::fprintf(stderr, "msgserver: %s: cannot be made a folder: %s\n", server.log_dir.c_str(),
                     error.message().c_str());
        return 1;
    }
    const fs::path log = server.log_dir / "requests.log";
    // Opening a stream need not set errno, so it is cleared first; otherwise the message could
    // name an older, unrelated error.
    errno = 0;
    // Appends, so a log folder used again keeps its earlier lines, while the request-N.xml files
    // are written over from 1.
    server.log.open(log, std::ios::app);
    if (!server.log) {
        std::fprintf(stderr, "msgserver: %s: %s\n", log.c_str(),
                     errno != 0 ? std::strerror(errno) : "cannot be opened for writing");
        return 1;
    }

    // The constructor does not report a bad certificate or key by itself; is_valid() tells.
    httplib::SSLServer http(option(options, "--cert").c_str(), option(options, "--key").c_str());
    if (!http.is_valid()) {
        std::fprintf(
            stderr,
            "msgserver: the certificate %s or its key %s cannot be used (missing, unreadable "
            "or not PEM)\n",
            option(options, "--cert").c_str(), option(options, "--key").c_str());
        return 1;
    }
    // Small answers (a HEAD, an error) go out at once rather than waiting for the peer's ACK.
    http.set_tcp_nodelay(true);
    // While the scenario holds a file "hold", every request waits (at most a minute) before it
    // is answered: a test makes the server slow for as long as it needs.
    http.set_pre_routing_handler([&server](const httplib::Request&, httplib::Response&) {
        // At most 1200 waits of 50 ms, which is 60 s. The mutex is not held here, so held requests
        // do not block each other. Removing the file lets them go on at the next look.
        for (int i = 0; i < 1200 && !server.stopping; ++i) {
            std::error_code missing;
            if (!fs::exists(server.scenario / "hold", missing)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Unhandled passes the request on to the routes below.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http.Post(".*", [&server](const httplib::Request& request, httplib::Response& response) {
        onPost(server, request, response);
    });
    http.Get("/(assets|fault)/.*",
             [&server](const httplib::Request& request, httplib::Response& response) {
                 onGet(server, request, response);
             });
    // httplib calls this for error statuses, among them the 404 of a request that no route takes,
    // which would otherwise leave no line in the log.
    http.set_error_handler([&server](const httplib::Request& request, httplib::Response& response) {
        // Answers of the routes above were logged by them already.
        if (response.status == 500 || request.path.rfind("/assets/", 0) == 0) return;
        const std::lock_guard lock(server.mutex);
        logLine(server, request, response.status, "");
    });
    // Binding is separate from listening so that the port is known before it is printed and before
    // the "http" fault needs it.
    server.port = http.bind_to_any_port("127.0.0.1");
    if (server.port <= 0) {
        std::fprintf(stderr, "msgserver: no port of 127.0.0.1 can be bound\n");
        return 1;
    }
    std::printf("port %d\n", server.port);
    // Output to a pipe is buffered, so without the flush a parent process waiting for the port
    // line would not see it while the server runs.
    std::fflush(stdout);
    http.listen_after_bind();
    server.stopping = true;
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return platform::runProgram(kProgram, argc, argv, serve); }
