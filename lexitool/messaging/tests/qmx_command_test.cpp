// Command URLs: recognition, the name rule, one unescape of the whole URL and one of each part,
// quoted values and the failures that end parameter reading.
#include "qmx_command.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using VTRQMX::BuildQMXCommand;
using Parameters = std::map<std::string, std::string>;

struct CommandCase {
    const char* url;
    std::int32_t id;
    Parameters parameters;
    const char* query;
};

TEST(QMXCommandURL, TableOfCases) {
    const CommandCase cases[] = {
        // Not commands: the navigation goes on.
        {"http://example.test/page.htm", -2, {}, ""},
        {"file:///tmp/qmxcmd.htm", -2, {}, ""},
        // Command URLs whose name is not in the table.
        {"qmxcmd://Unknown", -1, {}, ""},
        {"qmxcmd://NextStep", -1, {}, ""},
        {"qmxcmd://Nex", -1, {}, ""},
        {"qmxcmd:Next", -2, {}, ""},
        // Names without regard to case; end, "?" or "/" after the name.
        {"QMXCMD://next", 4, {}, ""},
        {"qmxcmd://Next/", 4, {}, ""},
        {"qmxcmd://Next//?a=1", 4, {}, ""},
        {"qmxcmd://Next/?a=1", 4, {{"a", "1"}}, "a=1"},
        {"qmxcmd://SetLastSequence?seq=3", 12, {{"seq", "3"}}, "seq=3"},
        {"qmxcmd://opendoc?doc=x", 32, {{"doc", "x"}}, "doc=x"},
        {"qmxcmd://startrcmovewindow", 36, {}, ""},
        // Quoted values keep "&"; the closing quote and the "&" after it are skipped.
        {"qmxcmd://Browse?url=\"http://h/p?a=1&b=2\"&width=500",
         0,
         {{"url", "http://h/p?a=1&b=2"}, {"width", "500"}},
         "url=\"http://h/p?a=1&b=2\"&width=500"},
        {"qmxcmd://Browse?url='a&b'&height=3",
         0,
         {{"url", "a&b"}, {"height", "3"}},
         "url='a&b'&height=3"},
        {"qmxcmd://Browse?url=\"open&ended", 0, {{"url", "open&ended"}}, "url=\"open&ended"},
        // Names arrive in lower case; a later value replaces an earlier one.
        {"qmxcmd://StoreParam?Width=500&WIDTH=600", 14, {{"width", "600"}}, "Width=500&WIDTH=600"},
        // An escaped "&" unescaped once by the whole URL splits the value; escaped twice it stays.
        {"qmxcmd://StoreParam?a=x%26y", 14, {{"a", "x"}}, "a=x&y"},
        {"qmxcmd://StoreParam?a=x%2526y", 14, {{"a", "x&y"}}, "a=x%26y"},
        {"qmxcmd://StoreParam?na%2541me=1", 14, {{"naame", "1"}}, "na%41me=1"},
        // A name runs to the next "="; no "=" ends the parse; empty values are kept.
        {"qmxcmd://StoreParam?a=1&b&c=3", 14, {{"a", "1"}, {"b&c", "3"}}, "a=1&b&c=3"},
        {"qmxcmd://StoreParam?a=1&b", 14, {{"a", "1"}}, "a=1&b"},
        {"qmxcmd://StoreParam?a=&b=2", 14, {{"a", ""}, {"b", "2"}}, "a=&b=2"},
        // A failed unescape of a part ends reading; what was read stays.
        {"qmxcmd://StoreParam?a=1&b=x%2500&c=3", 14, {{"a", "1"}}, "a=1&b=x%00&c=3"},
        {"qmxcmd://StoreParam?a=1&%2500=x", 14, {{"a", "1"}}, "a=1&%00=x"},
        // A failed unescape of the whole URL: cancelled, nothing runs.
        {"qmxcmd://Cancel?confirm=no%00", -1, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto command = BuildQMXCommand(c.url, "file:///pages/p.htm");
        EXPECT_EQ(command.id, c.id);
        EXPECT_EQ(command.parameters, c.parameters);
        EXPECT_EQ(command.query, c.query);
        EXPECT_EQ(command.source_url, "file:///pages/p.htm");
    }
}

TEST(QMXCommandURL, TableNamesRoundTrip) {
    for (const auto& row : VTRQMX::kQMXCommandTable) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BuildQMXCommand(std::string("qmxcmd://") + row.name, "").id, row.id);
        EXPECT_STREQ(VTRQMX::QMXCommandTableName(row.id), row.name);
    }
    EXPECT_EQ(VTRQMX::QMXCommandTableName(8), nullptr);
}

}  // namespace
