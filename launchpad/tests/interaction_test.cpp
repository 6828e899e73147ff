/*
 * Checks what reaches the navigator when the start page's actions and the recent lists are used,
 * and what is refused. The tests write the lists, call the script object or its interaction, and
 * compare the logged argument lists with the expected ones. Both sides are put in sorted order,
 * because the runs are separate processes that may log in any order.
 */
#include "interaction.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "fixture.h"
#include "javascript_ext.h"

namespace launchpad_test {
namespace {

using Runs = std::vector<std::vector<std::string>>;

// The mixed case of the action texts shows that case doesn't matter. Five calls give four runs, as
// "format the disk" matches no action.
TEST_F(LaunchPadTest, ActionsStartTheNavigatorWithTheirVerb) {
    writeRecent(true, {{"A", "/docs/a.txt"}});
    auto& script = m_app->script();
    script.Execute(u"View A Document", 0);
    script.Execute(u"make a note", 0);
    script.Execute(u"TAKE A SNAPSHOT", 0);
    script.Execute(u"format the disk", 0);
    // Index -1 stands for the latest item, here the only one, so its path follows the verb.
    script.Execute(u"my last document", -1);
    // The runs may end in any order.
    Runs want = {
        {"/OpenDocument"}, {"/NewNote"}, {"/SnapShotToNewNote"}, {"/OpenMRUItem", "/docs/a.txt"}};
    auto runs = navigatorRuns(want.size());
    std::sort(runs.begin(), runs.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(runs, want);
    // Only the five verbs start anything.
    EXPECT_EQ(script.interaction().LaunchNavigator(u"Format", u""), 0);
    // A known verb with more text after it is refused as a whole.
    EXPECT_EQ(script.interaction().LaunchNavigator(u"OpenDocument\" \"/NewNote", u""), 0);
}

// Each path holds something that would change if the arguments were joined into one command line
// or read by a shell: a quote, a trailing backslash, a substitution, a leading dash, a verb or a
// line break. All must come back unchanged as the single argument after /OpenMRUItem.
TEST_F(LaunchPadTest, RecentPathsArriveByteForByteAsOneArgument) {
    const std::string paths[] = {
        "a\" \"/NewNote", "x\\",         "$(touch pwned)",       "; rm -rf d", "-rf",
        "/OpenDocument",  "line\nbreak", std::string(4096, 'k'), "tab\there"};
    Recent items;
    // The titles are empty, so opening can't depend on them.
    for (const auto& path : paths) items.emplace_back("", path);
    writeRecent(true, items);
    auto& interaction = m_app->script().interaction();
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(paths)); ++i) {
        EXPECT_EQ(interaction.OpenRecentDocument(i), 1) << i;
    }
    auto runs = navigatorRuns(std::size(paths));
    Runs want;
    for (const auto& path : paths) want.push_back({"/OpenMRUItem", path});
    std::sort(runs.begin(), runs.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(runs, want);
    // navigatorRuns returns as soon as nine runs are logged; the pause leaves time for a stray
    // command to create its file.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Looks in the working directory and in the test's folder, the likely places for such a file.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "pwned"));
}

// With two documents, 0 and 1 are the list's indexes and -1 means the first, so -2 and 2 are the
// nearest values that must fail.
TEST_F(LaunchPadTest, OnlyTheListsOwnIndexesOpen) {
    writeRecent(true, {{"first", "/docs/1"}, {"second", "/docs/2"}});
    writeRecent(false, {{"note", "/notes/1"}});
    auto& interaction = m_app->script().interaction();
    for (const int32_t index : {-2, 2, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(interaction.OpenRecentDocument(index), E_FAIL) << index;
    }
    EXPECT_EQ(interaction.OpenRecentDocument(-1), 1);
    EXPECT_EQ(interaction.OpenRecentNote(1), E_FAIL);
    EXPECT_EQ(interaction.OpenRecentNote(0), 1);
    // Already in sorted order, so only the runs need sorting.
    const Runs want = {{"/OpenMRUItem", "/docs/1"}, {"/OpenMRUItem", "/notes/1"}};
    auto runs = navigatorRuns(want.size());
    std::sort(runs.begin(), runs.end());
    EXPECT_EQ(runs, want);
    EXPECT_EQ(interaction.CountRecentDocuments(false), 2);
    EXPECT_EQ(m_app->script().interaction().CountRecentNotes(true), 1);
}

TEST_F(LaunchPadTest, WithoutListsOrEngineNothingOpens) {
    auto& interaction = m_app->script().interaction();
    EXPECT_EQ(interaction.CountRecentDocuments(true), 0);
    // A missing item still yields a placeholder title, although opening it fails.
    EXPECT_EQ(interaction.GetRecentDocumentTitle(0), u"<Untitled Document>");
    EXPECT_EQ(interaction.OpenRecentDocument(0), E_FAIL);
    // Built without corekit's functions: counts are 0 and opening fails, but the language folder
    // still works, since it comes from the program folder.
    launchpad::CSRFInteraction unbound(nullptr, {}, LAUNCHPAD_FOLDER);
    EXPECT_EQ(unbound.CountRecentNotes(true), 0);
    EXPECT_EQ(unbound.OpenRecentNote(-1), E_FAIL);
    EXPECT_EQ(unbound.GetProgramFolder(nullptr), E_INVALIDARG);
    std::u16string folder;
    UnicodeStringPtr out(&folder);
    EXPECT_EQ(unbound.GetLanguageFolder(&out), 0);
    // The ".." is kept in the text; the path is not normalized.
    EXPECT_EQ(folder, u"" LAUNCHPAD_FOLDER "/../Languages/EN");
    // No guide in the build's language folder.
    EXPECT_EQ(unbound.OpenGettingStartedGuide(), FALSE);
    // No failed call above may have started the navigator.
    EXPECT_TRUE(navigatorRuns(0).empty());
}

// The first read comes before any value is set, so it shows the default. Setting FALSE and then
// TRUE shows that a stored value replaces it both ways.
TEST_F(LaunchPadTest, LaunchWithTheEditionDefaultsToYes) {
    auto& script = m_app->script();
    EXPECT_EQ(script.GetLaunchWithFlarion(), TRUE);
    script.SetLaunchWithFlarion(FALSE);
    EXPECT_EQ(script.GetLaunchWithFlarion(), FALSE);
    script.SetLaunchWithFlarion(TRUE);
    EXPECT_EQ(script.GetLaunchWithFlarion(), TRUE);
}

}  // namespace
}  // namespace launchpad_test
