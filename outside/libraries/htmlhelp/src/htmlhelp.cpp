// The HTML Help library stand-in: keeps each request as a line of text; shows a topic only when
// FLARION_HELP_VIEWER names a program (an absolute path), started with the help file as its one
// argument, no shell.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/kernel/process.h"
#include "pressroom/html_help.h"

namespace {

// Guards g_log. It is held only while the log is changed or taken, not while a viewer is started.
std::mutex g_mutex;
std::string g_log;

void record(const std::string& line) {
    const std::lock_guard lock(g_mutex);
    g_log += line;
    g_log += '\n';
}

// A std::string must not be built from a null pointer, so null becomes the empty text.
std::string textOf(const char* text) { return text != nullptr ? text : ""; }

void showTopic(const std::string& file) {
    const char* viewer = std::getenv("FLARION_HELP_VIEWER");
    // An unset or empty variable, or a relative name such as "viewer", starts nothing.
    if (viewer == nullptr || viewer[0] != '/') return;
    (void)platform::spawnProgram(viewer, {file});
}

}  // namespace

// Turns each request into one log line and always answers a null window. What `data` means depends
// on the command: a number for a help context, a pointer to a structure for a popup, search or
// keyword lookup.
extern "C" [[gnu::visibility("default")]] HWND HtmlHelpA(HWND, const char* file, UINT command,
                                                         DWORD_PTR data) {
    const std::string path = textOf(file);
    switch (command) {
        case HH_DISPLAY_TOPIC:
            // Recorded first, so the line is there whether or not a viewer is set or starts.
            record("topic " + path);
            showTopic(path);
            break;
        case HH_HELP_CONTEXT:
            record("context " + path + " " + std::to_string(data));
            break;
        case HH_DISPLAY_TEXT_POPUP: {
            const auto* popup = reinterpret_cast<const HH_POPUP*>(data);
            // The size field must match exactly before other fields are read; a null pointer or
            // another size is logged as refused. The search and keyword cases follow the same
            // rule.
            if (popup == nullptr || popup->cbStruct != sizeof(HH_POPUP)) {
                record("refused popup " + path);
                break;
            }
            record("popup " + path + " " + std::to_string(popup->idString) + " at " +
                   std::to_string(popup->pt.x) + "," + std::to_string(popup->pt.y));
            break;
        }
        case HH_DISPLAY_SEARCH: {
            const auto* query = reinterpret_cast<const HH_FTS_QUERY*>(data);
            if (query == nullptr || query->cbStruct != sizeof(HH_FTS_QUERY)) {
                record("refused search " + path);
                break;
            }
            record("search " + path + " " + textOf(query->pszSearchQuery));
            break;
        }
        case HH_KEYWORD_LOOKUP: {
            const auto* link = reinterpret_cast<const HH_AKLINK*>(data);
            if (link == nullptr || link->cbStruct != sizeof(HH_AKLINK)) {
                record("refused keyword " + path);
                break;
            }
            record("keyword " + path + " " + textOf(link->pszKeywords));
            break;
        }
        case HH_TP_HELP_CONTEXTMENU:
            record("context menu " + path);
            break;
        case HH_TP_HELP_WM_HELP:
            record("what's this " + path);
            break;
        case HH_UNINITIALIZE:
            record("uninitialize " + std::to_string(data));
            break;
        default:
            // Commands without a case of their own keep their number, so they can still be told
            // apart in the log. A null file leaves two spaces before the data.
            record("command " + std::to_string(command) + " " + path + " " + std::to_string(data));
            break;
    }
    return nullptr;
}

// The requests since the last call, one a line; copies at most size - 1 bytes, terminated, and
// answers the whole log's length.
extern "C" [[gnu::visibility("default")]] std::size_t HtmlHelpStandInTakeLog(char* buffer,
                                                                             std::size_t size) {
    const std::lock_guard lock(g_mutex);
    const std::size_t length = g_log.size();
    if (buffer != nullptr && size > 0) {
        // One byte is kept for the terminator: with a log of 10 bytes and a size of 5, 4 bytes are
        // copied and 10 is returned. A result of `size` or more thus means that the text was cut.
        const std::size_t copied = std::min(length, size - 1);
        std::memcpy(buffer, g_log.data(), copied);
        buffer[copied] = '\0';
    }
    // Emptied on every call, even when `buffer` is null or took only part of the text. Asking for
    // the length first would discard the log, so the first call needs a large enough buffer.
    g_log.clear();
    return length;
}
