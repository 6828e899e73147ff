// The product core and the chain in front of it: start-up from a product folder made by the
// test, the token sources (overrides, the core's names, plug-ins built by the tests), the map's
// answers, and the signature check before an update offer starts the download program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "core_chain.h"
#include "messaging_fixture.h"
#include "platform/base/library.h"
#include "product_core.h"
#include "system_functions.h"
#include "testing/test_ca.h"

namespace {

using messaging_test::MessagingFixture;
using testing_support::runProgram;

// The tests use this key under both roots: settings are written below HKEY_LOCAL_MACHINE, counters
// are read below HKEY_CURRENT_USER.
constexpr const char* kBaseKey = "Software\\Veltrane\\Writer";

// Sets up a product folder with its module and a source id before a chain exists, so that each
// test can start one at once. Registry values that a start-up has to see must be written before
// createChain is called.
class ProductCore : public MessagingFixture {
protected:
    ProductCore() {
        writeProductModule(product(), "Url", "https://x");
        RegWriteStringValue(HKEY_LOCAL_MACHINE, kBaseKey, "SourceID", "PRD");
    }

    std::filesystem::path product() const { return dir() / "product"; }

    CoreStartValues values() const {
        CoreStartValues start;
        // The pointer comes from a member and not from a temporary string, so it stays good for
        // the whole test.
        start.product_folder = m_product_text.c_str();
        start.data_module_file = "Writer.NLR";
        start.ui_resource_file = "QMXRes.dll";
        start.base_key = kBaseKey;
        return start;
    }

    // A chain as the message data object builds it; released by the caller.
    CQMXPrivilegeCore* createChain() const {
        auto* chain = new CQMXPrivilegeCore();
        if (!chain->InitializeCore(values())) {
            // A chain that fails to start is released here, which leaves the caller with null and
            // nothing to clean up.
            chain->Release(0);
            return nullptr;
        }
        return chain;
    }

    // The text is expanded in place, with `size` giving the capacity. At most 511 bytes are copied
    // into the zeroed buffer, so a terminator is always there. A failure comes back as text and
    // thus shows up in the message of the failed comparison.
    static std::string expand(IQMXCore* core, const char* text) {
        char buffer[512] = {};
        std::strncpy(buffer, text, sizeof buffer - 1);
        DWORD size = sizeof buffer;
        return core->ExpandTokens(buffer, &size, nullptr) ? buffer : "<failed>";
    }

private:
    // Base classes are constructed before members, so dir() can already be used here.
    std::string m_product_text = product().string();
};

TEST_F(ProductCore, StartsFromTheProductFolder) {
    auto* chain = createChain();
    ASSERT_NE(chain, nullptr);
    WQMXCoreBase* core = chain->GetCurrentCore();
    ASSERT_NE(core, nullptr);
    EXPECT_STREQ(core->GetLangCode().c_str(), "EN");
    EXPECT_NE(chain->GetCurrentUI(), nullptr);
    EXPECT_NE(chain->GetPolicyFile(), nullptr);
    EXPECT_TRUE(chain->GetProductTable()->empty());

    const std::string folder = product().string() + "/";
    // Room for the characters but not for the terminator is one byte too few. The calls then
    // differ in what they report: GetProductFolder gives the bare length, GetLangPath and
    // GetBaseRegistry the length plus one.
    DWORD size = static_cast<DWORD>(folder.size());
    char buffer[300] = {};
    EXPECT_EQ(core->GetProductFolder(buffer, &size), kCoreBufferTooSmall);
    EXPECT_EQ(size, folder.size());
    size = sizeof buffer;
    EXPECT_EQ(core->GetProductFolder(buffer, &size), 0);
    EXPECT_EQ(buffer, folder);
    size = static_cast<DWORD>(folder.size());
    EXPECT_EQ(core->GetLangPath(buffer, &size), kCoreBufferTooSmall);  // the language folder
    EXPECT_EQ(size, folder.size() + 1);
    size = static_cast<DWORD>(std::strlen(kBaseKey));
    EXPECT_EQ(core->GetBaseRegistry(buffer, &size), kCoreBufferTooSmall);
    EXPECT_EQ(size, std::strlen(kBaseKey) + 1);
    // The size reported by the failed call is passed straight back and is just enough.
    EXPECT_EQ(core->GetBaseRegistry(buffer, &size), 0);
    EXPECT_STREQ(buffer, kBaseKey);

    size = sizeof buffer;
    EXPECT_TRUE(chain->GetProductValue("Url", buffer, &size));
    EXPECT_STREQ(buffer, "https://x");
    EXPECT_STREQ(core->GetStorageInfo()->GetSourceID().c_str(), "PRD");
    ASSERT_NE(core->GetWorkflowProvider(), nullptr);
    chain->Release(0);
}

TEST_F(ProductCore, EmptyFoldersAndMissingModule) {
    auto* core = new WQMXCoreBase(nullptr);
    CoreStartValues start = values();
    // An empty product folder falls back to the folder of the running program, for the product
    // path and the language path alike, and Init still answers 0 without a data module.
    start.product_folder = "";
    EXPECT_EQ(core->Init(start, nullptr), 0);  // no module beside the test program
    char buffer[300] = {};
    DWORD size = sizeof buffer;
    ASSERT_EQ(core->GetProductFolder(buffer, &size), 0);
    EXPECT_EQ(std::string(buffer), platform::executablePath().parent_path().string() + "/");
    size = sizeof buffer;
    ASSERT_EQ(core->GetLangPath(buffer, &size), 0);
    EXPECT_EQ(std::string(buffer), platform::executablePath().parent_path().string() + "/");
    core->Release(0);

    // The blank and the tab around the value show that the language code is trimmed: " DE\t" is
    // read as "DE".
    RegWriteStringValue(HKEY_LOCAL_MACHINE, kBaseKey, "DefaultLang", " DE\t");
    auto* chain = createChain();
    ASSERT_NE(chain, nullptr);
    EXPECT_STREQ(chain->GetCurrentCore()->GetLangCode().c_str(), "DE");
    chain->Release(0);
}

TEST_F(ProductCore, LaunchCounting) {
    auto* chain = createChain();
    ASSERT_NE(chain, nullptr);
    // Reads the registry anew on each call, so the stored counter is checked and not a number held
    // in memory.
    const auto total = [] {
        DWORD count = 0;
        RegReadDwordValue(HKEY_CURRENT_USER, kBaseKey, "totallaunchcount", &count);
        return count;
    };
    struct Case {
        std::int32_t event;
        const char* product;
        DWORD after;
    };
    // An empty name reaches the current core as a given name: event 0 then counts nothing.
    const Case cases[] = {{0, nullptr, 1}, {1, nullptr, 1}, {2, nullptr, 1}, {0, "", 1}};
    // One chain runs through the cases in order, so `after` is a running total: the first case
    // raises it to 1 and the other three leave it there.
    for (const auto& c : cases) {
        EXPECT_EQ(chain->ProcessTrigger(c.event, c.product), 0);
        EXPECT_EQ(total(), c.after);
    }
    // The product core itself counts event 2 when a name is given.
    EXPECT_EQ(chain->GetCurrentCore()->ProcessTrigger(2, "Writer"), 0);
    EXPECT_EQ(total(), 2u);
    EXPECT_EQ(chain->GetCurrentCore()->GetLaunchNumber(), 1u);
    // The launch number and the total are separate counters. Two calls with false take the number
    // from 1 to 3 while the total stays at 2, hence "3/2"; the call with true sets the number back
    // to 1.
    EXPECT_TRUE(chain->GetCurrentCore()->UpdateLaunches(false));
    EXPECT_TRUE(chain->GetCurrentCore()->UpdateLaunches(false));
    EXPECT_EQ(expand(chain, "<LC>/<TotalLaunchCount>"), "3/2");
    EXPECT_TRUE(chain->GetCurrentCore()->UpdateLaunches(true));
    // The lower-case spelling shows that token names are matched without regard to case.
    EXPECT_EQ(expand(chain, "<lc>"), "1");
    chain->Release(0);
}

TEST_F(ProductCore, MapAndFacadeAnswers) {
    auto* chain = createChain();
    ASSERT_NE(chain, nullptr);
    EXPECT_TRUE(chain->InitializeCore(values()));  // once only: nothing new is made
    // For a product the map does not hold, triggers and status changes answer with an error code,
    // while ExpandTokens answers 0, its sign of failure.
    EXPECT_EQ(chain->ProcessTrigger(0, "Other"), kCoreNoSuchProduct);
    EXPECT_EQ(chain->SetStatusKind(1, "Other"), kCoreNoSuchProduct);
    char buffer[32] = "<LangCode>";
    DWORD size = sizeof buffer;
    EXPECT_EQ(chain->ExpandTokens(buffer, &size, "Other"), 0);
    EXPECT_EQ(chain->TrackFeatureUsage("Print"), 0);
    DWORD count = 0;
    // Each feature has a counter under its own name in a subkey of the base key; its first use
    // brings it to 1.
    EXPECT_TRUE(RegReadDwordValue(HKEY_CURRENT_USER, "Software\\Veltrane\\Writer\\featureusg",
                                  "Print", &count));
    EXPECT_EQ(count, 1u);
    // No wizard window in this build: the wizard gives no result.
    EXPECT_EQ(chain->RunWizard(0, nullptr), 6);
    EXPECT_EQ(chain->SetLanguage("FR"), 0);
    // The new language reaches the tokens of the running chain, with no second start-up.
    EXPECT_EQ(expand(chain, "<LangCode>"), "FR");
    chain->Release(0);

    // A map without a core has no current product, so even a trigger without a product name finds
    // nothing to act on.
    WQMXCoreMap* map = WQMXCoreMap::Create();
    EXPECT_EQ(map->TrackFeatureUsage("Print"), kCoreNoSuchProduct);
    EXPECT_EQ(map->ProcessTrigger(0, nullptr), kCoreNoSuchProduct);
    EXPECT_FALSE(map->SetPolicyValue("a", "b", true));
    map->Release(0);

    // Without InitializeCore the chain has no map, which has a code of its own, distinct from that
    // of an unknown product. It still has to be released.
    auto* bare = new CQMXPrivilegeCore();
    EXPECT_EQ(bare->TrackFeatureUsage("Print"), kCoreNoMap);
    EXPECT_EQ(bare->ExpandTokens(buffer, &size, nullptr), 0);
    EXPECT_EQ(bare->GetCurrentCore(), nullptr);
    bare->Release(0);
}

TEST_F(ProductCore, TokenSourcesInOrder) {
    auto* chain = createChain();
    ASSERT_NE(chain, nullptr);
    WQMXCoreBase* core = chain->GetCurrentCore();
    // Written after the chain has started, so the "4.2" below shows that the value was not fixed
    // at start-up.
    RegWriteStringValue(HKEY_LOCAL_MACHINE, kBaseKey, "version", "4.2");
    core->SetProductDisplayName("Writer", nullptr);
    // An unknown token is replaced by nothing, which joins "a" and "b"; the text around the tokens
    // is kept.
    EXPECT_EQ(expand(chain, "a<Unknown>b<SourceID>/<version>/<ProductTitle>/<isproduct>"),
              "ab"
              "PRD/4.2/Writer/1");
    core->SetHostValue(3, nullptr);
    EXPECT_EQ(expand(chain, "<IsProduct>"), "0");

    WOverideData* overrides = chain->GetOverrideData();
    overrides->SetLangCode("IT");
    EXPECT_EQ(expand(chain, "<LangCode>"), "EN");  // not enabled
    overrides->SetEnabled(true);
    // Enabled overrides come before the core's own values: "IT" hides "EN", and <IsProduct> reads
    // 1 although the core has just answered 0.
    EXPECT_EQ(expand(chain, "<LangCode>/<IsProduct>"), "IT/1");
    // An empty override counts as not set, so the core's language shows again.
    overrides->SetLangCode("");
    EXPECT_EQ(expand(chain, "<LangCode>"), "EN");
    WOverideData copy;
    copy.SetLangCode("ES");
    *overrides = copy;  // values copied, the enabled flag kept
    EXPECT_EQ(expand(chain, "<LangCode>"), "ES");
    chain->Release(0);
}

TEST_F(ProductCore, PlugInsAnswerLastInRegistryOrder) {
    std::filesystem::copy_file(TOKEN_PLUGIN_FIRST, product() / "first.so");
    std::filesystem::copy_file(TOKEN_PLUGIN_SECOND, product() / "second.so");
    std::filesystem::copy_file(TOKEN_PLUGIN_SECOND, dir() / "outside.so");
    const std::string key = std::string(kBaseKey) + "\\TokenPlugIns";
    // The entries probe which plug-ins are taken. "dllname2" shows that case does not matter, and
    // "MyDllName" is passed over although its file exists. The third path leads out of the product
    // folder to a file that is really there, and the fourth names no file.
    RegWriteStringValue(HKEY_LOCAL_MACHINE, key.c_str(), "DllName", "first.so");
    RegWriteStringValue(HKEY_LOCAL_MACHINE, key.c_str(), "dllname2", "second.so");
    RegWriteStringValue(HKEY_LOCAL_MACHINE, key.c_str(), "MyDllName", "second.so");
    RegWriteStringValue(HKEY_LOCAL_MACHINE, key.c_str(), "DllName3", "../outside.so");
    RegWriteStringValue(HKEY_LOCAL_MACHINE, key.c_str(), "DllName4", "missing.so");
    auto* chain = createChain();
    ASSERT_NE(chain, nullptr);
    // Both plug-ins answer <Shared>, and the first one registered wins. A token that nobody
    // answers leaves an empty place between the bars.
    EXPECT_EQ(expand(chain, "<Shared>|<Own>|<Context>|<Nobody>|<LangCode>"),
              "first|one|WRT2026||EN");
    // A value that fills the whole capacity is cut to leave room for the terminator.
    EXPECT_EQ(expand(chain, "<Long>"), std::string(kPlugInValueBytes - 1, 'x'));
    chain->Release(0);

    // With the first entry gone, <Shared> falls to the second plug-in. A CQMXPlugIn set up without
    // a chain lets the test count the loaded modules directly.
    RegRemoveValue(HKEY_LOCAL_MACHINE, key.c_str(), "DllName");
    CQMXPlugIn plugins;
    plugins.Setup(kBaseKey, (product().string() + "/").c_str(), "ctx");
    WStringEx value;
    EXPECT_TRUE(plugins.GetTokenValue("Shared", value));
    EXPECT_STREQ(value.c_str(), "second");
    EXPECT_EQ(plugins.GetLoadedCount(), 1u);  // "dllname2" only
}

// Adds what a valid offer needs: the download program, a new key pair, a detail page, and a
// signature over the parameter text. The tests of refusals start from this complete set and spoil
// parts of it.
class SignedUpdate : public ProductCore {
protected:
    SignedUpdate() {
        std::filesystem::create_directories(record());
        std::filesystem::create_directories(dir() / "cache" / "offer17");
        std::filesystem::copy_file(DOWNLOAD_PROGRAM_PATH, product() / "JOV.exe");
        const std::string keys = dir().string();
        EXPECT_TRUE(runProgram(
            {"openssl", "genpkey", "-algorithm", "ed25519", "-out", keys + "/update.key"}));
        EXPECT_TRUE(runProgram({"openssl", "pkey", "-in", keys + "/update.key", "-pubout", "-out",
                                keys + "/update.pub"}));
        // The page has other text around the parameters, and the signature covers only the
        // parameters. It is stored beside the page, under the page's name with ".sig" added.
        writeAll(detail(), std::string("<html><body>offer ") + kParams + " end</body></html>");
        // This file is what gets signed, so it has to hold exactly the bytes of the element passed
        // to launch.
        writeAll(dir() / "params", kParams);
        EXPECT_TRUE(
            runProgram({"openssl", "pkeyutl", "-sign", "-rawin", "-inkey", keys + "/update.key",
                        "-in", keys + "/params", "-out", detail().string() + ".sig"}));
        // The registry value holds the path of the public key file, not the key.
        RegWriteStringValue(HKEY_LOCAL_MACHINE, kBaseKey, kUpdatePublicKeyValue,
                            (keys + "/update.pub").c_str());
    }
    static constexpr const char* kParams =
        "<jov_params title='Fix' download_url='https://h/d' download_dir='s'><downloads>"
        "<download url='https://h/d/1' size='5'/></downloads><runcommands run_option='r' "
        "install_ui_path='i'><runcommand name='n' param='p'/></runcommands></jov_params>";
    std::filesystem::path record() const { return dir() / "record"; }
    std::filesystem::path detail() const { return dir() / "cache" / "offer17" / "detail.htm"; }

    // Waits up to 10 s for the stand-in to record its arguments.
    std::string startedArgv() const {
        const auto file = record() / "argv.txt";
        for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The file can exist before its content is complete, so one more pause comes before it is
        // read.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return readAll(file);
    }
    void launch(IQMX_UIService* core, const std::string& element) const {
        // The length passed on includes the terminator.
        core->LaunchJOVEXE(element.c_str(), static_cast<std::int32_t>(element.size() + 1),
                           detail().c_str(), false);
    }
};

TEST_F(SignedUpdate, ASignedOfferStartsTheProgram) {
    // Set before the launch, because a child process gets its environment when it is started.
    testing_support::ScopedEnv env("FLARION_RECORD_DIR", record().string());
    auto* chain = createChain();
    ASSERT_NE(chain, nullptr);
    // The path of the parameter file is built from the source id "PRD" and from "offer17", the
    // folder that holds the detail page.
    launch(chain->GetCurrentCore(), kParams);
    const auto params =
        dir() / "data" / "common" / "Veltrane" / "Downloads" / "PRD" / "offer17" / "jov_params.xml";
    // One argument to a line; the first is the name the program was started under, which differs
    // from its file name JOV.exe.
    EXPECT_EQ(startedArgv(), "VeltraneDownloadMgr\n-file=" + params.string() + "\n-launch=2\n");
    const std::string log = readAll(dir() / "run" / "tmp" / "QMXLog0.txt");
    EXPECT_NE(log.find("   Before LaunchJOVEXE " + product().string() + "/ params: -file="),
              std::string::npos);
    chain->Release(0);
}

// Goes through the refusals one after another with a single chain. The order matters: the page is
// put back to its signed parameters before the signature is removed, so that the third launch
// fails for the missing signature and not for a changed page.
TEST_F(SignedUpdate, UnsignedOrTamperedOffersStartNothing) {
    testing_support::ScopedEnv env("FLARION_RECORD_DIR", record().string());
    auto* chain = createChain();
    ASSERT_NE(chain, nullptr);
    WQMXCoreBase* core = chain->GetCurrentCore();
    std::string tampered = kParams;
    // Both texts have 13 characters, so the element keeps its length and only the address of the
    // inner download changes.
    tampered.replace(tampered.find("https://h/d/1"), 13, "https://e/v/1");
    launch(core, tampered);  // the element is not the signed text
    writeAll(detail(), std::string("<p>") + tampered + "</p>");
    launch(core, tampered);  // the detail file no longer matches its signature
    writeAll(detail(), std::string("<p>") + kParams + "</p>");
    std::filesystem::remove(detail().string() + ".sig");
    launch(core, kParams);  // no signature
    // The signature is still missing at this point, yet the log has to mention the key: its
    // absence is reported even when there is no signature to check.
    RegRemoveValue(HKEY_LOCAL_MACHINE, kBaseKey, kUpdatePublicKeyValue);
    launch(core, kParams);  // no key
    // Nothing signals that a program was not started, so one started by mistake gets 300 ms to
    // leave its record.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(std::filesystem::exists(record() / "argv.txt"));
    // A refused offer must not leave a stored parameter file behind either.
    EXPECT_FALSE(std::filesystem::exists(dir() / "data" / "common" / "Veltrane" / "Downloads"));
    const std::string log = readAll(dir() / "run" / "tmp" / "QMXLog0.txt");
    // Checking the reasons keeps the test from passing when all launches were refused for one and
    // the same cause.
    for (const char* line : {"the parameters differ from the signed ones",
                             "carry no valid signature", "no update public key is set"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    chain->Release(0);
}

// The exchange stores files where a server says: a folder or a FIFO at the signature's path is
// no signature, and the exchange goes on (no exception, no wait for a writer).
TEST_F(SignedUpdate, ASignatureThatIsNoRegularFileStartsNothing) {
    testing_support::ScopedEnv env("FLARION_RECORD_DIR", record().string());
    auto* chain = createChain();
    ASSERT_NE(chain, nullptr);
    const std::string signature = detail().string() + ".sig";
    std::filesystem::remove(signature);
    std::filesystem::create_directory(signature);
    launch(chain->GetCurrentCore(), kParams);
    // mkfifo fails when the name is taken, so the directory, which is empty, has to go first.
    std::filesystem::remove(signature);
    // Opening a FIFO to read normally blocks until a writer appears, so code that simply opened
    // the signature would hang here and never reach the checks below.
    ASSERT_EQ(::mkfifo(signature.c_str(), 0600), 0);
    launch(chain->GetCurrentCore(), kParams);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(std::filesystem::exists(record() / "argv.txt"));
    const std::string log = readAll(dir() / "run" / "tmp" / "QMXLog0.txt");
    // The two texts differ in the kind of file they name, so each launch has to leave its own line
    // in the log.
    for (const char* line : {"is a directory, not a regular file; nothing started",
                             "is a FIFO, not a regular file; nothing started"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    chain->Release(0);
}

}  // namespace
