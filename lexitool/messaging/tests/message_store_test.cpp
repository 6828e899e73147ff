// The local message store: selections, result documents, content attributes and the push message
// choice, over Messages.xml files written by the tests.
#include "message_store.h"

#include <gtest/gtest.h>

#include "messaging_fixture.h"
#include "trackers.h"

namespace {

using messaging_test::MessagingFixture;
using VTRQMX::CMsgXMLHandler;

// Checks what a CMsgXMLHandler answers from the Messages.xml in its folder. The fixture creates
// the folder and points the store at it, write replaces the file, and ids reduces a result to its
// message ids, so that choice and order are compared together. Besides plain selections, the tests
// cover a document handed over after saving, paths that must stay inside the folder, the calls
// that fill a buffer, and the push choice, which also depends on tracking records in the registry.
class MessageStore : public MessagingFixture {
protected:
    MessageStore() {
        std::filesystem::create_directories(folder());
        store.SetStoreFolder(folder().c_str());
    }
    std::filesystem::path folder() const { return dir() / "Messages"; }
    void write(const std::string& messages) {
        writeAll(folder() / "Messages.xml",
                 "<?xml version=\"1.0\"?><messages>" + messages + "</messages>");
    }
    static std::vector<std::string> ids(const XmlNodeList& nodes) {
        std::vector<std::string> result;
        for (const auto& node : nodes) result.push_back(GetMessageId(node).c_str());
        return result;
    }
    CMsgXMLHandler store;
};

TEST_F(MessageStore, SelectionsAndResultDocuments) {
    // Each message differs in one respect: a is bound to a context, b has its type in lower case,
    // c has expired and d is plain.
    write(
        "<message id='a' type='Update'><contexts><context id='print'/></contexts></message>"
        "<message id='b' type='update'/>"
        "<message id='c' type='Info' valid-to='2001-01-01'/>"
        "<message id='d' type='Update'/>");
    EXPECT_EQ(ids(store.GetMessages("", false, nullptr, nullptr)),
              (std::vector<std::string>{"a", "b", "c", "d"}));
    // Types are compared with their letter case, so b with update is left out.
    EXPECT_EQ(ids(store.GetMessages("Update", false, nullptr, nullptr)),
              (std::vector<std::string>{"a", "d"}));
    // Message a names only print and drops out for save; d names no context and so fits any.
    EXPECT_EQ(ids(store.GetMessages("Update", false, nullptr, "save")),
              (std::vector<std::string>{"d"}));
    // Filtered: the expired message goes; the order of the rest stays.
    EXPECT_EQ(ids(store.GetMessages("", true, nullptr, nullptr)),
              (std::vector<std::string>{"a", "b", "d"}));
    const auto all = store.GetMessages("", false, nullptr, nullptr);
    auto chosen = store.SelectByAttribute(all, "type", "Update");
    EXPECT_EQ(ids(chosen), (std::vector<std::string>{"a", "d"}));
    chosen[0].setAttribute("id", "changed");  // a private copy
    EXPECT_EQ(ids(store.GetMessages("", false, nullptr, nullptr))[0], "a");
    EXPECT_EQ(ids(store.SelectByContext(all, "print")),
              (std::vector<std::string>{"a", "b", "c", "d"}));
    // Only a names a context, so it is the only one that another context removes.
    EXPECT_EQ(ids(store.SelectByContext(all, "other")), (std::vector<std::string>{"b", "c", "d"}));

    // Another folder without a file keeps the loaded document.
    store.SetStoreFolder((dir() / "empty").c_str());
    EXPECT_FALSE(store.MessagesFileExists());
    ASSERT_TRUE(store.GetDocument());
    EXPECT_EQ(store.GetDocument()->select("//message").size(), 4u);
}

TEST_F(MessageStore, AWrittenDocumentIsTakenOnceWhileItsFileHoldsItsBytes) {
    const std::string path = (folder() / "Messages.xml").string();
    // A mark that only the document in memory carries shows which one GetDocument answers.
    const auto keep = [&](const char* id) {
        auto document =
            XmlDocument::loadText("<messages><message id='" + std::string(id) + "'/></messages>");
        EXPECT_TRUE(document);
        std::string bytes;
        EXPECT_TRUE(SaveXmlFile(*document, path.c_str(), &bytes).Succeeded());
        EXPECT_EQ(bytes, readAll(path));
        // Set after saving, so the mark is in memory but not in the bytes of the file. A document
        // read from disk can never carry it.
        document->root().setAttribute("kept", "yes");
        store.KeepWritten(bytes, *document);
    };
    const auto answer = [&] {
        const auto& document = store.GetDocument();
        return document ? GetMessageId(document->root().childElements().at(0)).c_str() +
                              std::string(document->root().hasAttribute("kept") ? "+kept" : "")
                        : std::string();
    };
    keep("a");
    EXPECT_EQ(answer(), "a+kept");
    EXPECT_EQ(answer(), "a");  // taken once: read from the file again
    // Other bytes in the file, of the same length or not: the file is read.
    keep("b");
    // This goes to the same path that keep has just saved, so the kept bytes no longer match the
    // file.
    write("<message id='c'/>");
    EXPECT_EQ(answer(), "c");
    keep("d");
    std::string same_length = readAll(path);
    // Both texts have six characters, so the file keeps its length and a comparison of sizes would
    // miss the change. The search relies on SaveXmlFile writing double quotes, although keep's own
    // text uses single ones.
    same_length.replace(same_length.find("id=\"d\""), 6, "id=\"e\"");
    writeAll(path, same_length);
    EXPECT_EQ(answer(), "e");
    keep("f");
    std::filesystem::remove(path);
    // The answer is e and not f: without a file the kept document has nothing to match, and the
    // last one read from disk remains.
    EXPECT_EQ(answer(), "e");  // no file: what was loaded stays
}

TEST_F(MessageStore, FolderPathsAndContentAttributes) {
    const std::string text = folder().string();
    // One short of what is needed, as the terminator has no room; the call fails, and one more
    // character makes it succeed.
    DWORD size = static_cast<DWORD>(text.size());
    char buffer[400] = {};
    EXPECT_FALSE(store.GetStoreFolder(buffer, &size));
    EXPECT_EQ(size, text.size());
    size = static_cast<DWORD>(text.size() + 1);
    EXPECT_TRUE(store.GetStoreFolder(buffer, &size));
    EXPECT_EQ(buffer, text);

    // Backslashes are turned into slashes before the path is joined to the folder.
    EXPECT_EQ(std::string(store.GetFilePath("a\\b/c.htm").c_str()), text + "/a/b/c.htm");
    // The third path starts inside the folder but climbs out above it; the empty path is refused
    // as well.
    for (const char* outside : {"../x.htm", "/etc/passwd", "a/../../x", ""}) {
        EXPECT_TRUE(store.GetFilePath(outside).IsEmpty()) << outside;
    }
    // The link lies in the folder but leads to its parent, so comparing the text of the path is
    // not enough: the link has to be followed.
    std::filesystem::create_directory_symlink(dir(), folder() / "link");
    EXPECT_TRUE(store.GetFilePath("link/x.htm").IsEmpty());

    write(
        "<message id='m'><contents><content type='body'/>"
        "<content type='detail' localpath='d/detail.htm'/></contents></message>"
        "<message id='n'><contents><content type='body' localpath='b.htm'/>"
        "<content type='detail' localpath=''/></contents></message>");
    const auto messages = store.GetMessages("", false, nullptr, nullptr);
    ASSERT_EQ(messages.size(), 2u);
    // Detail is preferred, but only with a local path that is not empty; in the second message it
    // is empty, so body is chosen.
    EXPECT_STREQ(store.GetPreferredContentType(messages[0]).c_str(), "detail");
    EXPECT_STREQ(store.GetPreferredContentType(messages[1]).c_str(), "body");
    // With a null buffer the call succeeds and only reports the size: d/detail.htm has 12
    // characters, and the terminator makes 13.
    size = 0;
    EXPECT_TRUE(store.GetContentAttribute(messages[0], "detail", "localpath", nullptr, &size));
    EXPECT_EQ(size, 13u);
    // Too small a buffer fails but sets the size to the 13 needed, which the next successful call
    // passes on.
    size = 5;
    EXPECT_FALSE(store.GetContentAttribute(messages[0], "detail", "localpath", buffer, &size));
    EXPECT_EQ(size, 13u);
    EXPECT_TRUE(store.GetPreferredContentAttribute(messages[0], "localpath", buffer, &size));
    EXPECT_STREQ(buffer, "d/detail.htm");
    // An attribute that exists but is empty is a success and needs room for the terminator alone.
    size = 1;
    EXPECT_TRUE(store.GetContentAttribute(messages[1], "detail", "localpath", buffer, &size));
    EXPECT_EQ(size, 1u);
    // Without such a content the call fails and leaves the size at 7, so a caller can tell this
    // from a buffer that is too small.
    size = 7;
    EXPECT_FALSE(store.GetContentAttribute(messages[1], "other", "localpath", buffer, &size));
    EXPECT_EQ(size, 7u);
}

TEST_F(MessageStore, PushMessagesByKindAndPriority) {
    // p1 and p3 share a priority to show the order of equals. The clicked and dnd messages have
    // the lowest number and would come first if the filter let them through.
    write(
        "<message id='p1' pushdisplaytype='Popup' priority='5'/>"
        "<message id='p2' pushdisplaytype='Popup' priority='1'/>"
        "<message id='p3' pushdisplaytype='Popup' priority='5'/>"
        "<message id='p4' pushdisplaytype='popup' priority='0'/>"
        "<message id='clicked' pushdisplaytype='Popup' priority='0'/>"
        "<message id='dnd' pushdisplaytype='Popup' priority='0'/>"
        "<message id='b1' pushdisplaytype='Bubble'/>");
    // The tracker and the later selection must use the same key, or the click and the
    // do-not-display mark would not be found.
    const char* key = "Software\\Veltrane\\Writer";
    {
        VTRQMX::WMsgTracker tracker;
        tracker.SetRootKey(key);
        tracker.TrackMessage("clicked", "window", "Click");
        tracker.SetDoNotDisplay("dnd");
    }
    struct Case {
        std::int32_t kind;
        bool filter;
        std::vector<std::string> want;
    };
    // Kind 2 takes Popup and 1 takes Bubble; the other kinds here find nothing. Filtering drops
    // clicked and dnd and sorts by rising priority, with equals in file order: p2 with 1, then p1
    // and p3 with 5. Without the filter the file order stays. p4 is missing from both because
    // popup in lower case is no match.
    const Case cases[] = {
        {2, true, {"p2", "p1", "p3"}},
        {2, false, {"p1", "p2", "p3", "clicked", "dnd"}},
        {1, true, {"b1"}},
        {3, true, {}},
        {4, false, {}},
        {-1, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The list starts with one empty node, so a selection that finds nothing has to clear it
        // and not just return false.
        XmlNodeList result{XmlNode()};
        EXPECT_EQ(store.SelectPushMessage(result, c.kind, c.filter, key), !c.want.empty());
        EXPECT_EQ(ids(result), c.want);
    }
}

}  // namespace
