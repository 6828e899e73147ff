// The message policy: merging the three files, the buffer contract, the first communication
// question, and applying a server's policy answer.
#include "msg_policy.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "messaging_fixture.h"
#include "platform/base/wall_clock.h"
#include "system_functions.h"

namespace {

using messaging_test::MessagingFixture;
using VTRQMX::CMsgPolicy;

// The fixture does not set this back between tests, so a test that depends on a certain time
// assigns it first.
std::int64_t g_now = 1000;
std::int64_t fakeNow() { return g_now; }

// Joins ready-made policy elements under the root that the store expects in each of its three
// files.
std::string policyFile(std::initializer_list<std::string> policies) {
    std::string text = "<policylist version=\"1\">";
    for (const auto& policy : policies) text += policy;
    return text + "</policylist>";
}

// The arguments go into the attributes unescaped, so they must not contain double quotes,
// ampersands or angle brackets. An empty when stands for a policy without a condition, and an
// empty timestamp counts as 0.
std::string policy(const char* type, const char* value, const char* timestamp,
                   const char* when = "") {
    return std::string("<policy type=\"") + type + "\" value=\"" + value + "\" when=\"" + when +
           "\" timestamp=\"" + timestamp + "\"/>";
}

class MsgPolicy : public MessagingFixture {
protected:
    // Loading is left to the tests, because one of them checks what the store answers before
    // LoadAll.
    MsgPolicy() {
        platform::setWallClock(&fakeNow);
        // Written folders must be private: a folder open to others is never written to.
        for (const char* folder : {"product", "machine", "user"}) {
            EXPECT_TRUE(CreateFolderPath((dir() / folder).c_str()));
        }
        m_store.SetProductFolder((dir() / "product").c_str());
        m_store.SetMachineFolder((dir() / "machine").c_str());
        // This folder does not exist yet. The first stored user value has to create it, and a
        // later test checks the access rights it gets.
        m_store.SetUserFolder((dir() / "user" / "new").c_str());
    }
    ~MsgPolicy() override { platform::setWallClock(nullptr); }

    // The size goes in as the capacity of the buffer. A policy that is not set also counts as
    // success and reads as an empty string, so callers compare with "" to show that nothing was
    // stored.
    std::string value(const char* name) {
        char buffer[260] = {};
        DWORD size = sizeof buffer;
        EXPECT_TRUE(m_store.GetValue(name, buffer, &size));
        return buffer;
    }
    std::filesystem::path userFile() const { return dir() / "user" / "new" / "Message.policy"; }
    std::filesystem::path machineFile() const { return dir() / "machine" / "Message.policy"; }

    CMsgPolicyStore m_store;
};

TEST_F(MsgPolicy, MergeTable) {
    struct Case {
        const char* name;
        std::string user;
        std::string machine;
        std::string product;
        const char* manifest;
        const char* want;
    };
    // The higher timestamp wins between user and machine: 200 beats 100 whichever file holds it,
    // and 5 against 5 stays with the user. An entry whose when finds nothing in the manifest is
    // passed over despite its timestamp, so with <m/> the user's 9 gives way to the product's 1. A
    // user file that cannot be parsed does not stop the machine's file from answering.
    const Case cases[] = {
        {"user newer", policyFile({policy("c", "opt-out", "200")}),
         policyFile({policy("c", "opt-in", "100")}), "", "<m/>", "opt-out"},
        {"machine newer", policyFile({policy("c", "opt-out", "100")}),
         policyFile({policy("c", "opt-in", "200")}), "", "<m/>", "opt-in"},
        {"tie goes to the user", policyFile({policy("c", "u", "5")}),
         policyFile({policy("c", "m", "5")}), "", "<m/>", "u"},
        {"missing timestamp counts 0", policyFile({policy("c", "u", "")}),
         policyFile({policy("c", "m", "1")}), "", "<m/>", "m"},
        {"product last", "", "", policyFile({policy("c", "p", "9")}), "<m/>", "p"},
        {"when skips", policyFile({policy("c", "u", "9", "/m/x")}), "",
         policyFile({policy("c", "p", "1")}), "<m/>", "p"},
        {"when holds", policyFile({policy("c", "u", "9", "/m/x")}), "",
         policyFile({policy("c", "p", "1")}), "<m><x/></m>", "u"},
        {"nothing applies", policyFile({policy("c", "u", "9", "/m/x")}), "", "", "<m/>", ""},
        {"broken user file", "<policylist", policyFile({policy("c", "m", "1")}), "", "<m/>", "m"},
        {"quoted name", policyFile({policy("c", "u", "1")}), "", "", "<m/>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied for each row, so that no policy of the row before is merged into
        // this one. It is made again with CreateFolderPath, which keeps it private.
        std::filesystem::remove_all(dir() / "user" / "new");
        ASSERT_TRUE(CreateFolderPath((dir() / "user" / "new").c_str()));
        for (const auto& [file, text] :
             {std::pair{userFile(), c.user}, std::pair{machineFile(), c.machine},
              std::pair{dir() / "product" / "Message.policy", c.product}}) {
            // An empty text in the table means that the file is absent, not that it is an empty
            // file.
            std::filesystem::remove(file);
            if (!text.empty()) writeAll(file, text);
        }
        // A new store for each row keeps merged policies and the previous manifest out of the
        // result.
        CMsgPolicyStore store;
        store.SetProductFolder((dir() / "product").c_str());
        store.SetMachineFolder((dir() / "machine").c_str());
        store.SetUserFolder((dir() / "user" / "new").c_str());
        ASSERT_TRUE(store.LoadAll());
        store.LoadManifest(c.manifest);
        char buffer[64] = {};
        DWORD size = sizeof buffer;
        // Pasted into a query between single quotes, this name would turn the test into one that
        // is true for any policy. The empty answer shows that it is compared as plain text.
        const char* name = std::string(c.name) == "quoted name" ? "c' or '1'='1" : "c";
        EXPECT_TRUE(store.GetValue(name, buffer, &size));
        EXPECT_STREQ(buffer, c.want);
    }
}

// The host's thread asks while the retrieval thread stores the server's answer and the manifest
// is refreshed: every answer comes whole, from a manifest that is not freed under it.
TEST_F(MsgPolicy, HostAndRetrievalThreadsShareTheStore) {
    ASSERT_TRUE(CreateFolderPath((dir() / "user" / "new").c_str()));
    // The condition makes each answer for "c" depend on the manifest, which is the object the
    // other thread keeps replacing.
    writeAll(userFile(), policyFile({policy("c", "u", "9", "/m/x")}));
    ASSERT_TRUE(m_store.LoadAll());
    m_store.LoadManifest("<m><x/></m>");
    std::atomic<bool> done{false};
    std::thread retrieval([&] {
        for (int i = 0; i < 300; ++i) {
            // Both manifests contain x, so "u" is the right answer at any moment of the exchange
            // and any other answer is an error.
            m_store.LoadManifest(i % 2 == 0 ? "<m><x/><y/></m>" : "<m><x/></m>");
            m_store.SetValue("auto_update", i % 2 == 0 ? "opt-in" : "opt-out", true);
        }
        done = true;
    });
    // Wrong answers are counted and checked once after the loop, which keeps a failure from being
    // reported again on each pass.
    int wrong = 0;
    while (!done) {
        char buffer[64] = {};
        DWORD size = sizeof buffer;
        if (!m_store.GetValue("c", buffer, &size) || std::string(buffer) != "u") ++wrong;
        // GetValue has overwritten the size with the length of its answer, so the capacity must be
        // restored before the next call. This second answer is not checked, since it may be either
        // value or still empty.
        size = sizeof buffer;
        m_store.GetValue("auto_update", buffer, &size);
    }
    // The thread uses locals of this test by reference, so it has to end before they go out of
    // scope.
    retrieval.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(MsgPolicy, BufferContractAndNotReady) {
    writeAll(machineFile(), policyFile({policy("auto_update", "enable", "1")}));
    char buffer[16] = "untouched";
    DWORD size = 16;
    // The machine's file already holds a value, but nothing is read before LoadAll. The call
    // succeeds and clears the buffer.
    EXPECT_TRUE(m_store.GetValue("auto_update", buffer, &size));  // not ready: empty value
    EXPECT_STREQ(buffer, "");
    ASSERT_TRUE(m_store.LoadAll());
    struct Case {
        DWORD size;
        bool with_buffer;
        bool ok;
    };
    // "enable" has six characters and needs a seventh byte for its terminator, so 6 fails and 7 is
    // the smallest capacity that works. A null buffer asks for the length and succeeds.
    for (const auto& c :
         {Case{5, true, false}, Case{6, true, false}, Case{7, true, true}, Case{0, false, true}}) {
        SCOPED_TRACE(c.size);
        char out[16] = "untouched";
        DWORD capacity = c.size;
        EXPECT_EQ(m_store.GetValue("auto_update", c.with_buffer ? out : nullptr, &capacity), c.ok);
        // The size comes back as 6, without the terminator, on success and on failure alike. A
        // caller that allocates from it has to add one.
        EXPECT_EQ(capacity, 6u);
        // A buffer that is too small is left as it was, with no shortened value in it.
        EXPECT_STREQ(out, c.ok && c.with_buffer ? "enable" : "untouched");
    }
    // A manifest that cannot be parsed takes the store out of the ready state although its
    // policies were loaded, and setting a value is then refused.
    m_store.LoadManifest("<broken");
    EXPECT_FALSE(m_store.IsReady());
    EXPECT_FALSE(m_store.SetValue("x", "y", false));
}

TEST_F(MsgPolicy, FirstCommunicationQuestionWritesOptIn) {
    ASSERT_TRUE(m_store.LoadAll());
    CMsgPolicy policy(&m_store);
    // The order of these two calls matters. With no stored answer the first one returns false and
    // stores "opt-in", which the second one then finds.
    EXPECT_FALSE(policy.IsCommunicationAllowed());
    EXPECT_TRUE(policy.IsCommunicationAllowed());
    EXPECT_EQ(value("communication_option"), "opt-in");
    // The user's folder was made private, the file is private and well-formed.
    struct stat info {};
    ASSERT_EQ(::stat((dir() / "user" / "new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(userFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // This needs xmllint on the search path; without it the shell returns a code other than 0 and
    // the check fails.
    EXPECT_EQ(std::system(("xmllint --noout '" + userFile().string() + "'").c_str()), 0);

    EXPECT_TRUE(policy.SetValue("communication_option", "OPT-OUT", false));
    EXPECT_FALSE(policy.IsCommunicationAllowed());
    struct Case {
        const char* value;
        bool enabled;
    };
    // Opt-out and disable turn a request type off in either case of letters. An empty or unknown
    // value leaves it on, so a type is enabled unless it was refused in so many words.
    for (const auto& c :
         {Case{"opt-out", false}, Case{"DISABLE", false}, Case{"", true}, Case{"anything", true}}) {
        SCOPED_TRACE(c.value);
        policy.SetValue("communication_request_type_message_tracking", c.value, false);
        EXPECT_EQ(policy.IsRequestTypeEnabled("communication_request_type_message_tracking"),
                  c.enabled);
    }
    // Without a store there is nothing that could forbid communication, so it is allowed, while
    // setting a value has nowhere to go and fails.
    CMsgPolicy none(nullptr);
    EXPECT_TRUE(none.IsCommunicationAllowed());
    EXPECT_FALSE(none.SetValue("a", "b", true));
}

TEST_F(MsgPolicy, ServerAnswersCanTurnOffButNeverOn) {
    ASSERT_TRUE(m_store.LoadAll());
    CMsgPolicy policy(&m_store);
    // The status is accepted in capitals. Of the two policies just the disabling one may be
    // stored; the opt-in is skipped without making the whole answer fail.
    const std::string answer =
        "<multipart><response type='message_policy' status='OK'><messagepolicies>"
        "<policy type='communication_option' value='OPT-IN'/>"
        "<policy type='auto_update' value='disable'/>"
        "</messagepolicies></response></multipart>";
    g_now = 5000;
    EXPECT_TRUE(policy.ApplyPolicyResponse(answer.c_str()));
    EXPECT_EQ(value("auto_update"), "disable");
    EXPECT_EQ(value("communication_option"), "");
    const std::string first = readAll(machineFile());
    // The stored timestamp comes from the clock at the moment the answer is applied, as the answer
    // itself carries none.
    EXPECT_NE(first.find("timestamp=\"5000\""), std::string::npos) << first;
    // The same value again keeps the machine's timestamp.
    g_now = 6000;
    EXPECT_TRUE(policy.ApplyPolicyResponse(answer.c_str()));
    EXPECT_EQ(readAll(machineFile()), first);
    EXPECT_EQ(std::system(("xmllint --noout '" + machineFile().string() + "'").c_str()), 0);

    // A failed status, an answer of another type and text that is not XML are each refused as a
    // whole.
    for (const char* refused :
         {"<multipart><response type='message_policy' status='failed'/></multipart>",
          "<multipart><response type='other' status='ok'/></multipart>", "not xml"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(policy.ApplyPolicyResponse(refused));
    }
}

}  // namespace
