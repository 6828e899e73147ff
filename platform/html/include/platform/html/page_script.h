#pragma once
// A page driver read from a text file, for programs run by tests and demos. The file is a list
// of blocks, one per page shown, in the order the pages are expected:
//
//   # a comment
//   page login.htm
//   call SetParam "subdomain" "acme"
//   call SetSize 400 300
//   click ButtonClose
//   key ButtonClose 13
//
// `page` names the file the page must come from (its last path part, compared ignoring ASCII
// case). Arguments are "texts" (with \" \\ \n escapes) or 32-bit integers. When a page completes,
// the next block runs if it names that page; otherwise nothing runs and the mismatch is logged
// (the headless dialog then ends as though closed).
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/expected.h"
#include "platform/html/driver.h"
#include "platform/html/export.h"

namespace platform::html {

struct ScriptAction {
    enum class Kind { Call, Click, Key } kind = Kind::Call;
    std::string target;  // method or element id
    std::vector<ScriptValue> arguments;
};

struct ScriptPage {
    std::string page;
    std::vector<ScriptAction> actions;
};

class PLATFORM_HTML_EXPORT PageScript : public PageDriver {
public:
    // The error names the line ("line 3: ...").
    static Expected<std::vector<ScriptPage>, std::string> parse(std::string_view text);
    static Expected<std::vector<ScriptPage>, std::string> load(const std::filesystem::path& file);

    explicit PageScript(std::vector<ScriptPage> pages) : m_pages(std::move(pages)) {}
    void documentComplete(HtmlBrowser& browser) override;

    // Every page shown (file names), and what went wrong on the way (empty when nothing did).
    const std::vector<std::string>& pagesShown() const { return m_shown; }
    const std::vector<std::string>& problems() const { return m_problems; }
    bool finished() const { return m_next == m_pages.size(); }

private:
    std::vector<ScriptPage> m_pages;
    std::size_t m_next = 0;
    std::vector<std::string> m_shown;
    std::vector<std::string> m_problems;
};

}  // namespace platform::html
