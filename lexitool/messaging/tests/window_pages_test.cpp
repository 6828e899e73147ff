// Page locations of the message windows: workflow assets first, then the language folder's
// QMXUI pages, and the message id appended to the query.
#include "window_pages.h"

#include <gtest/gtest.h>

namespace {

using VTRQMX::MessageWindowKind;

// Knows two assets: the archive page under the fixed name "msgarchive" and a message page under
// its file name without the query. An empty string means the workflow has no such page, which
// sends the caller to the language folder.
std::string assets(const std::string& name) {
    if (name == "msgarchive") return "/cache/wf/archive.htm";
    if (name == "promo.htm") return "/cache/wf/promo.htm";
    return std::string();
}

TEST(WindowPages, LocationsTable) {
    struct Case {
        MessageWindowKind kind;
        const char* page;
        const char* id;
        bool workflow;
        const char* language;
        const char* want;
    };
    // Without a language folder the center gives an empty location but a message gives
    // about:blank. A message with no page of its own opens MsgCenter.htm. The id is joined with
    // "?" or, when the page already has a query, with "&": "promo.htm?x=1" is looked up as
    // promo.htm and ends in "?x=1&msgid=m12". Only the first "?" starts the query, so a second one
    // is kept as it stands.
    const Case cases[] = {
        {MessageWindowKind::Center, "", "", true, "/lang/EN/", "/lang/EN/QMXUI/MsgCenter.htm"},
        {MessageWindowKind::Center, "", "", false, "", ""},
        {MessageWindowKind::Archive, "", "m7", true, "/lang/EN/", "/cache/wf/archive.htm?msgid=m7"},
        {MessageWindowKind::Archive, "", "", false, "/lang/EN/", "/lang/EN/QMXUI/MsgArchive.htm"},
        {MessageWindowKind::Message, "", "m12", false, "/lang/EN/",
         "/lang/EN/QMXUI/MsgCenter.htm?msgid=m12"},
        {MessageWindowKind::Message, "promo.htm?x=1", "m12", true, "/lang/EN/",
         "/cache/wf/promo.htm?x=1&msgid=m12"},
        {MessageWindowKind::Message, "Detail.htm?x=1?y", "m12", true, "/lang/EN/",
         "/lang/EN/QMXUI/Detail.htm?x=1?y&msgid=m12"},
        {MessageWindowKind::Message, "Detail.htm", "m12", false, "", "about:blank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + c.want);
        // With workflow off an empty function object is passed, so the lookup has to be tested
        // before it is called.
        EXPECT_EQ(VTRQMX::MessageWindowLocation(
                      c.kind, c.page, c.id,
                      c.workflow ? VTRQMX::AssetPathLookup(assets) : VTRQMX::AssetPathLookup(),
                      c.language),
                  c.want);
    }
    EXPECT_STREQ(VTRQMX::MessageWindowPageOf(MessageWindowKind::Message).window_name, "MsgWnd");
    EXPECT_STREQ(VTRQMX::MessageWindowPageOf(MessageWindowKind::Center).window_name, "Center");
    EXPECT_STREQ(VTRQMX::MessageWindowPageOf(MessageWindowKind::Archive).window_name, "Archive");
}

}  // namespace
