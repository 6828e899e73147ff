/*
 * Reads a text script of pages and actions, and plays it against a browser as its pages complete.
 * Parsing splits the text into lines and words, and groups the actions under the page line before
 * them. Each completed document is then compared with the next expected page, and on a match that
 * page's actions run in order. A parse stops at its first error, while problems during play are
 * collected and play goes on.
 */
#include "platform/html/page_script.h"

#include <charconv>

#include "platform/base/checked_io.h"
#include "platform/base/text.h"

namespace platform::html {
namespace {

constexpr std::size_t kMaxScriptBytes = 1024 * 1024;

// The words of one line: bare words, and "texts" with their escapes undone.
Expected<std::vector<std::pair<std::string, bool>>, std::string> words(std::string_view line) {
    std::vector<std::pair<std::string, bool>> found;  // word, quoted
    std::size_t i = 0;
    while (i < line.size()) {
        // A carriage return counts as a blank, so lines that end in CR LF parse the same.
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        if (line[i] != '"') {
            // A bare word runs to the next blank, so a quote inside it is an ordinary character:
            // a"b is one word. If no blank follows, `end` is npos and substr cuts the length to
            // the rest of the line.
            const auto end = line.find_first_of(" \t\r", i);
            found.emplace_back(std::string(line.substr(i, end - i)), false);
            i = end == std::string_view::npos ? line.size() : end;
            continue;
        }
        std::string text;
        bool closed = false;
        for (++i; i < line.size(); ++i) {
            if (line[i] == '"') {
                closed = true;
                ++i;
                break;
            }
            // A backslash as the last character has nothing to escape; it is kept as text, and the
            // line then fails as unterminated.
            if (line[i] == '\\' && i + 1 < line.size()) {
                const char next = line[++i];
                if (next == 'n') {
                    text.push_back('\n');
                } else if (next == '"' || next == '\\') {
                    text.push_back(next);
                } else {
                    return Unexpected<std::string>{std::string("unknown escape \\") + next};
                }
                continue;
            }
            text.push_back(line[i]);
        }
        if (!closed) return Unexpected<std::string>{std::string("unterminated text")};
        // The flag keeps "5" in quotes apart from a bare 5: parse makes a text of the first and an
        // integer of the second.
        found.emplace_back(std::move(text), true);
    }
    return found;
}

std::string fileName(const std::string& url) {
    std::string_view view(url);
    view = view.substr(0, view.find_first_of("?#"));
    const auto slash = view.find_last_of('/');
    return std::string(slash == std::string_view::npos ? view : view.substr(slash + 1));
}

}  // namespace

// A page line opens a block, and the call, click and key lines after it are added to that block.
// Errors carry the line number, counted from 1 with blank and comment lines included.
Expected<std::vector<ScriptPage>, std::string> PageScript::parse(std::string_view text) {
    std::vector<ScriptPage> pages;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The last line may lack its newline; the rest then becomes empty and the loop ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const auto fail = [number](const std::string& why) {
            return Unexpected<std::string>{"line " + std::to_string(number) + ": " + why};
        };
        auto parsed = words(line);
        if (!parsed) return fail(parsed.error());
        auto& items = *parsed;
        if (items.empty() || items.front().first.starts_with("#")) continue;
        const std::string& command = items.front().first;
        if (command == "page") {
            if (items.size() != 2) return fail("page takes one file name");
            pages.push_back({items[1].first, {}});
            continue;
        }
        if (pages.empty()) return fail("an action before the first page");
        ScriptAction action;
        if (command == "call" || command == "click" || command == "key") {
            if (items.size() < 2) return fail(command + " needs a target");
            action.target = items[1].first;
        } else {
            return fail("unknown command " + command);
        }
        // Words 0 and 1 are the command and its target, so arguments start at 2.
        for (std::size_t i = 2; i < items.size(); ++i) {
            if (items[i].second) {
                action.arguments.emplace_back(platform::utf8ToUtf16(items[i].first));
                continue;
            }
            int32_t value = 0;
            const auto& word = items[i].first;
            const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
            // The whole word must be used up and fit 32 bits: 12x stops early, and 2147483648 is
            // out of range, so both are refused.
            if (result.ec != std::errc() || result.ptr != word.data() + word.size()) {
                return fail("not a text or a 32-bit integer: " + word);
            }
            action.arguments.emplace_back(value);
        }
        if (command == "call") {
            action.kind = ScriptAction::Kind::Call;
        } else if (command == "click") {
            action.kind = ScriptAction::Kind::Click;
            if (!action.arguments.empty()) return fail("click takes only an element id");
        } else {
            action.kind = ScriptAction::Kind::Key;
            // documentComplete reads the key code with std::get and no check of its own, so the
            // count and type are settled here.
            if (action.arguments.size() != 1 ||
                !std::holds_alternative<int32_t>(action.arguments[0])) {
                return fail("key takes an element id and a key code");
            }
        }
        pages.back().actions.push_back(std::move(action));
    }
    return pages;
}

Expected<std::vector<ScriptPage>, std::string> PageScript::load(const std::filesystem::path& file) {
    // Only a regular file: a folder, a FIFO or a device could fail mid-read, block or never end.
    const auto text = readInputFile(file, kMaxScriptBytes);
    if (!text) return Unexpected<std::string>{text.error()};
    return parse(*text);
}

// Runs once per completed document. On a mismatch m_next stays put, so the block waits for a later
// page: if a.htm is expected and x.htm is shown, a problem is noted, and a.htm still plays when it
// comes.
void PageScript::documentComplete(HtmlBrowser& browser) {
    const std::string page = fileName(browser.LocationURL());
    m_shown.push_back(page);
    if (m_next == m_pages.size()) {
        m_problems.push_back("no actions left for " + page);
        return;
    }
    if (!platform::asciiEqualIgnoringCase(m_pages[m_next].page, page)) {
        m_problems.push_back("expected " + m_pages[m_next].page + ", shown " + page);
        return;
    }
    // Copied: an action may end this dialog and start another page before the loop ends.
    const ScriptPage block = m_pages[m_next++];
    for (const auto& action : block.actions) {
        bool done = false;
        switch (action.kind) {
            case ScriptAction::Kind::Call:
                // Success HRESULTs are zero or positive. The method's answer is not kept, only
                // whether the call worked.
                done = callExternal(browser, action.target, action.arguments) >= 0;
                break;
            case ScriptAction::Kind::Click:
                done = click(browser, action.target);
                break;
            case ScriptAction::Kind::Key:
                done = keyPress(browser, action.target, std::get<int32_t>(action.arguments[0]));
                break;
        }
        // A failed action is noted and the remaining ones still run.
        if (!done) m_problems.push_back(page + ": " + action.target + " failed");
    }
}

}  // namespace platform::html
