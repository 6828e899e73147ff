// FullBrowse and JOV against a recording service: tokens expanded before opening, web addresses
// only, the issuing page's file beneath the product's folders, and logs without queries.
#include "messaging/page_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct RecordingService : IQMX_UIService {
    std::int32_t Init(const CoreStartValues&, IQMX_UIBase*) override { return 0; }
    std::int32_t ProcessTrigger(std::int32_t, const char*) override { return 0; }
    std::int32_t RunWizard(std::int32_t, const char*) override { return 0; }
    std::int32_t ExpandTokens(char* buffer, DWORD* size, const char*) override {
        std::string text(buffer);
        const auto at = text.find("%HOST%");
        if (at != std::string::npos) text.replace(at, 6, "h.test");
        if (text.size() >= *size) return 0;
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return 1;
    }
    std::int32_t SetStatusKind(std::int32_t, const char*) override { return 0; }
    std::int32_t SetLanguage(const char*) override { return 0; }
    std::int32_t SetHostValue(std::int32_t, const char*) override { return 0; }
    std::int32_t SetProductDisplayName(const char*, const char*) override { return 0; }
    std::int32_t TrackFeatureUsage(const char*) override { return 0; }
    bool GetPolicyValue(const char*, char*, DWORD*) override { return false; }
    bool SetPolicyValue(const char*, const char*, bool) override { return false; }
    bool GetProductValue(const char*, char*, DWORD*) override { return false; }
    void Release(std::int32_t) override {}
    std::int32_t GetProductFolder(char*, DWORD*) override { return 0; }
    std::int32_t GetLangPath(char*, DWORD*) override { return 0; }
    std::int32_t GetBaseRegistry(char*, DWORD*) override { return 0; }
    DWORD GetLaunchNumber() override { return 0; }
    bool UpdateLaunches(bool) override { return false; }
    bool SetServerDataValue(const char*, const char*) override { return false; }
    void WriteLog(const char* text) override { log += std::string(text) + "\n"; }
    bool GetProductDisplayName(char*, DWORD*) override { return false; }
    void LaunchJOVEXE(const char* element, std::int32_t length, const char* file,
                      bool silent) override {
        launched.push_back({element, std::size_t(length), file, silent});
    }
    IWorkflowProvider* GetWorkflowProvider() override { return nullptr; }
    bool IsResourceCenterDue(std::int32_t) override { return false; }
    std::uint32_t GetAppModeValue() override { return 0; }
    WTokenReplacer* GetTokenReplacer() override { return nullptr; }
    CMessageStorageInfo* GetStorageInfo() override { return nullptr; }

    struct Launch {
        std::string element;
        std::size_t length;
        std::string file;
        bool silent;
    };
    std::string log;
    std::vector<Launch> launched;
};

std::string waitForText(const fs::path& file) {
    for (int i = 0; i < 500 && !fs::exists(file); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

VTRQMX::QMXCommand command(const std::string& url, const std::string& source) {
    return VTRQMX::BuildQMXCommand(url, source);
}

TEST(PageCommands, FullBrowseOpensOnlyWebAddressesAsOneArgument) {
    testing_support::TempDir dir;
    const auto opener = dir.path() / "opener.sh";
    const auto record = dir.path() / "record";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record.string()
                          << "'\n";
    ASSERT_EQ(::chmod(opener.c_str(), 0700), 0);
    testing_support::ScopedEnv env("FLARION_URL_OPENER", opener.string());
    RecordingService service;

    for (const char* refused :
         {"qmxcmd://FullBrowse",
          "qmxcmd://FullBrowse?url=", "qmxcmd://FullBrowse?url=file:///etc/passwd",
          "qmxcmd://FullBrowse?url='calc.exe'", "qmxcmd://FullBrowse?url='https://a.test/x y'"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(VTRQMX::RunFullBrowse(command(refused, ""), &service));
    }
    EXPECT_FALSE(fs::exists(record));

    ASSERT_TRUE(VTRQMX::RunFullBrowse(
        command("qmxcmd://FullBrowse?url='https://%HOST%/p;$(touch%252520x)?c=secret&d=1'", ""),
        &service));
    EXPECT_EQ(waitForText(record), "1\nhttps://h.test/p;$(touch%20x)?c=secret&d=1\n");
    EXPECT_NE(service.log.find("FullBrowse - URL:https://h.test/p;$(touch%20x)\n"),
              std::string::npos);
    EXPECT_EQ(service.log.find("secret"), std::string::npos);
}

TEST(PageCommands, JovReadsTheIssuingPagesFileBeneathTheProductFolders) {
    testing_support::TempDir dir;
    fs::create_directories(dir.path() / "cache" / "My Pages");
    const std::string element = "<jov_params title='Update'><downloads/></jov_params>";
    std::ofstream(dir.path() / "cache" / "My Pages" / "Offer.HTM")
        << "<html><!-- " << element << " --></html>";
    std::ofstream(dir.path() / "outside.htm") << element;
    std::ofstream(dir.path() / "cache" / "plain.htm") << "<html/>";
    VTRQMX::CPageTrust trust;
    trust.AddLocalFolder(dir.path() / "cache");
    const std::string base = "FILE://" + dir.path().string();
    RecordingService service;

    // The source document's file keeps its case; an escaped blank is restored.
    EXPECT_TRUE(VTRQMX::ProcessJOVCommand(
        command("qmxcmd://JOV?k=v", base + "/cache/My%20Pages/Offer.HTM?session=s1"), "", trust,
        &service));
    ASSERT_EQ(service.launched.size(), 1u);
    EXPECT_EQ(service.launched[0].element, element);
    EXPECT_EQ(service.launched[0].length, element.size() + 1);
    EXPECT_EQ(service.launched[0].file, (dir.path() / "cache" / "My Pages" / "Offer.HTM").string());
    EXPECT_NE(service.log.find("Calling Process JOV Command -URL: " + base +
                               "/cache/My%20Pages/Offer.HTM - Params: k=v\n"),
              std::string::npos);
    EXPECT_EQ(service.log.find("session"), std::string::npos);

    // Without a source address the page's own file; files elsewhere or without the section:
    // nothing starts.
    EXPECT_TRUE(VTRQMX::ProcessJOVCommand(command("qmxcmd://JOV", ""),
                                          base + "/cache/My%20Pages/Offer.HTM", trust, &service));
    EXPECT_FALSE(VTRQMX::ProcessJOVCommand(command("qmxcmd://JOV", base + "/outside.htm"), "",
                                           trust, &service));
    EXPECT_FALSE(VTRQMX::ProcessJOVCommand(command("qmxcmd://JOV", base + "/cache/../outside.htm"),
                                           "", trust, &service));
    EXPECT_FALSE(VTRQMX::ProcessJOVCommand(command("qmxcmd://JOV", "https://h.test/x.htm"), "",
                                           trust, &service));
    EXPECT_FALSE(VTRQMX::ProcessJOVCommand(command("qmxcmd://JOV", base + "/cache/plain.htm"), "",
                                           trust, &service));
    EXPECT_FALSE(VTRQMX::ProcessJOVCommand(command("qmxcmd://JOV", base + "/cache/missing.htm"), "",
                                           trust, &service));
    EXPECT_EQ(service.launched.size(), 2u);
    EXPECT_NE(service.log.find("ProcessJOVCommand - Could not open details file at: " +
                               (dir.path() / "cache" / "missing.htm").string()),
              std::string::npos);
}

}  // namespace
