// What a job made through the spooler object carries to a private CUPS scheduler: the copies,
// paper and sides of the DEVMODE, as the scheduler reports them to ipptool.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "engine/print_spooler_object.h"
#include "fake_devmode_printer.h"
#include "platform/gdi/gdi.h"
#include "testing/private_cupsd.h"
#include "testing/temp_dir.h"

namespace {

// The jobs of a queue that are not finished, with all their attributes.
constexpr const char* kJobsTest = R"({
  NAME "Jobs not completed"
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name $user
  ATTR keyword which-jobs not-completed
  ATTR keyword requested-attributes all
  STATUS successful-ok
})";

}  // namespace

// One scheduler serves the whole suite, while each test gets a spooler object of its own.
class PressroomCupsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_cups = new testing_support::PrivateCupsd();
        if (!s_cups->running()) return;
        // A PostScript queue described by the generic PPD that CUPS ships, its duplexer
        // installed; stopped, so that our jobs wait in the scheduler with their attributes.
        s_cups->command(
            "lpadmin -p Generic -E -v file:///dev/null -m drv:///sample.drv/generic.ppd "
            "-o Option1=True");
        s_cups->command("cupsdisable Generic");
    }
    static void TearDownTestSuite() {
        delete s_cups;
        s_cups = nullptr;
    }
    void SetUp() override {
        // Without a running scheduler the tests are skipped with its error text. TearDown still
        // runs then, which is why it checks the spooler for null.
        if (!s_cups->running()) GTEST_SKIP() << s_cups->error();
        // The optionals delay both settings until the server's address is known, put them in place
        // before a spooler is made, and hold them until after TearDown has released it.
        m_server.emplace("CUPS_SERVER", s_cups->server());
        m_choice.emplace("FLARION_SPOOLER", "cups");
        auto* factory = new pressroom::CPrintSpoolerFactory;
        void* out = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, pressroom::IID_IPrintSpooler, &out), S_OK);
        // The spooler has a reference of its own, so the factory can go at once.
        factory->Release();
        m_spooler = static_cast<pressroom::IPrintSpooler*>(out);
    }
    void TearDown() override {
        if (m_spooler) m_spooler->Release();
    }

    std::string pendingJobs() {
        const auto file = s_cups->folder() / "jobs.test";
        // The temporary stream closes at the end of this statement, so the file is completely
        // written before ipptool opens it.
        std::ofstream(file) << kJobsTest;
        return s_cups->command("ipptool -tv ipp://" + s_cups->server() + "/printers/Generic '" +
                               file.string() + "'");
    }

    static testing_support::PrivateCupsd* s_cups;
    std::optional<testing_support::ScopedEnv> m_server;
    std::optional<testing_support::ScopedEnv> m_choice;
    pressroom::IPrintSpooler* m_spooler = nullptr;
};

testing_support::PrivateCupsd* PressroomCupsTest::s_cups = nullptr;

TEST_F(PressroomCupsTest, CopiesPaperAndSidesReachTheJob) {
    devmode_test::FakePrinter printer(m_spooler, "Generic");
    printer.max_copies = 99;
    pressroom::CDevMode dm;
    ASSERT_TRUE(dm.InitFromPrinter(&printer));
    ASSERT_TRUE(dm.SetCopies(3));
    ASSERT_TRUE(dm.SetPaperSize(9));  // A4
    ASSERT_TRUE(dm.SetDuplex(2));     // long edge
    ASSERT_TRUE(dm.Validate());
    // Checked after Validate, which must leave the chosen paper as it was set.
    EXPECT_EQ(dm.GetPaperSize(), 9);

    HDC dc = nullptr;
    // The DEVMODE is handed over here, so the choices have to be complete before the device
    // context is made.
    ASSERT_EQ(m_spooler->CreateDC(nullptr, "Generic", nullptr, dm.GetBuffer(), &dc), S_OK);
    // The title doubles as the mark by which the loop below finds this job in the scheduler's
    // listing.
    DOCINFOA info{sizeof(DOCINFOA), "pressroom options", nullptr, nullptr, 0};
    int job = 0, result = 0;
    ASSERT_EQ(m_spooler->StartDoc(dc, &info, &job), S_OK);
    ASSERT_EQ(m_spooler->StartPage(dc, &result), S_OK);
    Rectangle(dc, 10, 10, 60, 60);
    ASSERT_EQ(m_spooler->EndPage(dc, &result), S_OK);
    ASSERT_EQ(m_spooler->EndDoc(dc, &result), S_OK);
    EXPECT_EQ(m_spooler->DeleteDC(dc, nullptr), S_OK);

    std::string jobs;
    // The job may take a moment to be listed. The first look is immediate and up to 49 more
    // follow, 100 ms apart, so a missing job costs about five seconds plus the time of the
    // queries.
    for (int i = 0; i < 50 && jobs.find("pressroom options") == std::string::npos; ++i) {
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        jobs = pendingJobs();
    }
    // When the loop gave up, this is the check that fails first, and it prints the last listing.
    EXPECT_NE(jobs.find("job-name (nameWithoutLanguage) = pressroom options"), std::string::npos)
        << jobs;
    EXPECT_NE(jobs.find("copies (integer) = 3"), std::string::npos) << jobs;
    // Paper 9 and duplex 2 of the DEVMODE have to arrive as the scheduler's own keywords, not as
    // numbers.
    EXPECT_NE(jobs.find("media (keyword) = iso_a4_210x297mm"), std::string::npos) << jobs;
    EXPECT_NE(jobs.find("sides (keyword) = two-sided-long-edge"), std::string::npos) << jobs;
}
