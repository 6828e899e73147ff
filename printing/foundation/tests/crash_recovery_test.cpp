/*
 * Tests crash handling at three levels. The switch and translator tests call the functions
 * directly, the death tests let a child process really fault and check its signal and log text,
 * and the CrashGuardBinding tests run a separate probe program against fixture libraries and read
 * back its output. Separate processes are needed because a fault ends the process and a loaded
 * library could carry over into the next case.
 */
#include "foundation/crash_recovery.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "foundation/se_exception.h"
#include "platform/base/fault_signals.h"
#include "platform/base/gcc_warnings.h"
#include "registry_test_support.h"
#include "testing/temp_dir.h"

namespace {

using foundation::CSeException;
using testing_support::TempDir;

class CrashRecoverySwitch : public RegistryScope {};

// The steps share one registry scope and build on each other: the key first appears with Other
// alone, then Enable is overwritten from 7 to 0 to a binary value.
TEST_F(CrashRecoverySwitch, IsOffOnlyForAZeroDword) {
    constexpr const char* kKey = "Software\\Veltrane\\BLMR";
    EXPECT_TRUE(foundation::TzIsCrashRecoveryEnabled());  // no key
    putDword(kKey, "Other", 0);
    EXPECT_TRUE(foundation::TzIsCrashRecoveryEnabled());  // no value
    putDword(kKey, "Enable", 7);
    EXPECT_TRUE(foundation::TzIsCrashRecoveryEnabled());
    putDword(kKey, "Enable", 0);
    EXPECT_FALSE(foundation::TzIsCrashRecoveryEnabled());
    const std::uint64_t wide = 0;
    put(kKey, "Enable", REG_BINARY, &wide, sizeof wide);  // does not read as 32 bits
    EXPECT_TRUE(foundation::TzIsCrashRecoveryEnabled());
}

TEST(SeTranslator, LetsBreakpointsPassAndThrowsEverythingElse) {
    EXCEPTION_RECORD record{};
    EXCEPTION_POINTERS pointers{&record, nullptr};

    record.ExceptionCode = EXCEPTION_BREAKPOINT;
    EXPECT_NO_THROW(foundation::TzSeTranslator(EXCEPTION_BREAKPOINT, &pointers));

    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    try {
        foundation::TzSeTranslator(EXCEPTION_ACCESS_VIOLATION, &pointers);
        ADD_FAILURE() << "nothing thrown";
    } catch (CException* thrown) {
        ASSERT_TRUE(thrown->IsKindOf(RUNTIME_CLASS(CSeException)));
        const auto* se = static_cast<CSeException*>(thrown);
        EXPECT_EQ(se->code(), EXCEPTION_ACCESS_VIOLATION);
        EXPECT_EQ(se->pointers(), &pointers);
        // Filled beforehand to show that GetErrorMessage fails without touching the buffer.
        char text[4] = "old";
        EXPECT_FALSE(thrown->GetErrorMessage(text, sizeof text));
        EXPECT_STREQ(text, "old");
        EXPECT_EQ(thrown->ReportError(), 0);
        thrown->Delete();
    }

    // Creation through the runtime class has no exception record to read, so the code stays 0.
    CObject* made = RUNTIME_CLASS(CSeException)->CreateObject();
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetRuntimeClass()->m_lpszClassName, "CSeException");
    EXPECT_EQ(static_cast<CSeException*>(made)->code(), 0u);
    static_cast<CException*>(made)->Delete();
}

class FaultHandlingDeathTest : public RegistryScope {
protected:
    void SetUp() override {
        RegistryScope::SetUp();
        // The threadsafe style runs the test program anew for the child and repeats the test up to
        // its EXPECT_EXIT, so registry values put before it are put there too.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

// GCC sees the fixed bad address the caller passes and warns of the access this test is for.
PLATFORM_GCC_IGNORE_BEGIN("-Warray-bounds")
int faultOnPurpose(volatile int* where) {
    *where = 1;  // an address nobody maps
    return *where;
}
PLATFORM_GCC_IGNORE_END

TEST_F(FaultHandlingDeathTest, AccessViolationIsLoggedThenEndsTheProcess) {
    // Address 16 appears in the log as 0x10. KilledBySignal also demands that the process still
    // dies of SIGSEGV after logging, not by a normal exit.
    EXPECT_EXIT(
        {
            foundation::TzInitThreadExceptionHandling();  // no switch: enabled
            faultOnPurpose(reinterpret_cast<volatile int*>(std::uintptr_t{16}));
        },
        testing::KilledBySignal(SIGSEGV), "fault 0xC0000005 \\(SIGSEGV\\) at address 0x10");
}

// Recurses until the stack runs out (the limit only keeps the compiler from calling it endless).
int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == std::numeric_limits<int>::max()) return frame[0];
    // Reading frame after the call keeps it from becoming a tail call, which would use no new
    // stack. At 512 bytes or more a frame, 8 MiB are gone within 16384 calls.
    return recurse(depth + 1) + frame[0];
}

TEST_F(FaultHandlingDeathTest, StackOverflowIsStillLoggedOnTheAlternateStack) {
    // No address is expected here, because where the stack ends varies.
    EXPECT_EXIT(
        {
            foundation::TzInitThreadExceptionHandling();
            recurse(0);
        },
        testing::KilledBySignal(SIGSEGV), "fault 0xC0000005 \\(SIGSEGV\\)");
}

TEST_F(FaultHandlingDeathTest, SwitchedOffInstallsNothing) {
    putDword("Software\\Veltrane\\BLMR", "Enable", 0);
    // The child's state cannot be seen from here, so it reports through its exit code: 0 when no
    // handlers were installed.
    EXPECT_EXIT(
        {
            foundation::TzInitThreadExceptionHandling();
            std::exit(platform::faultHandlersInstalled() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// Runs the probe program copied into its own folder, with crashguard fixtures beside it or on
// the library path, and reads what it printed and what the fixtures noted.
class CrashGuardBinding : public ::testing::Test {
protected:
    struct Run {
        // Both numbers stay -1 when the probe prints nothing, and the tests expect 0 or 1.
        int result = -1;
        int mapped = -1;
        std::string log;  // what the loaded fixture noted
    };

    CrashGuardBinding() {
        std::filesystem::create_directories(m_program_dir);
        std::filesystem::create_directories(m_path_dir);
        std::filesystem::copy_file(CRASHGUARD_PROBE, m_program_dir / "probe");
        std::filesystem::permissions(m_program_dir / "probe", std::filesystem::perms::owner_all);
    }
    void besideProgram(const char* fixture) {
        std::filesystem::copy_file(fixture, m_program_dir / "crashguard.so",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void onLibraryPath(const char* fixture) {
        std::filesystem::copy_file(fixture, m_path_dir / "crashguard.so",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Runs the probe in a new process and returns its two numbers and the fixture's log. Starting
    // in / keeps the working directory from being the place where a library is found.
    Run run(const char* command) {
        const auto out = m_dir.path() / "out.txt";
        const auto log = m_dir.path() / "fixture.log";
        std::ostringstream line;
        line << "cd / && FLARION_CONFIG_DIR='" << m_config.path().string()
             << "' CRASHGUARD_FIXTURE_LOG='" << log.string() << "' LD_LIBRARY_PATH='"
             << m_path_dir.string() << "' '" << (m_program_dir / "probe").string() << "' "
             << command << " > '" << out.string() << "' 2>&1";
        Run run;
        EXPECT_EQ(std::system(line.str().c_str()), 0) << line.str();
        std::ifstream(out) >> run.result >> run.mapped;
        std::ifstream fixture_log(log);
        run.log.assign(std::istreambuf_iterator<char>(fixture_log), {});
        // Removed so that the next run starts with an empty log and its lines stand alone.
        std::filesystem::remove(log);
        return run;
    }

    // Declared before the two paths below, which are built from it in declaration order.
    TempDir m_dir;
    TempDir m_config;
    std::filesystem::path m_program_dir = m_dir.path() / "program";
    std::filesystem::path m_path_dir = m_dir.path() / "library-path";
};

TEST_F(CrashGuardBinding, BindsTheFullLibraryBesideTheProgram) {
    besideProgram(CRASHGUARD_FIXTURE_FULL);
    const auto load = run("load");
    EXPECT_EQ(load.result, 1);
    EXPECT_EQ(load.mapped, 1);
    EXPECT_EQ(load.log, "full loaded\n");

    const auto init = run("init");
    EXPECT_EQ(init.result, 1);
    EXPECT_EQ(init.log, "full loaded\nfull init-thread\n");

    const auto wndproc = run("wndproc");
    EXPECT_EQ(wndproc.result, 1);
    EXPECT_EQ(wndproc.log, "full loaded\nfull wndproc\n");
}

TEST_F(CrashGuardBinding, ALibraryWithoutOneEntryIsNotBoundAndLetGo) {
    besideProgram(CRASHGUARD_FIXTURE_EIGHT);
    const auto load = run("load");
    EXPECT_EQ(load.result, 0);
    EXPECT_EQ(load.mapped, 0);
    // The log line proves the library was loaded, so mapped being 0 means it was unloaded again.
    EXPECT_EQ(load.log, "eight loaded\n");
    EXPECT_EQ(run("init").result, 0);
    // No handler ran, so the exception goes back to the caller's own handling.
    EXPECT_EQ(run("wndproc").result, 0);
}

TEST_F(CrashGuardBinding, ALibraryOnTheLibraryPathIsNeverLoaded) {
    onLibraryPath(CRASHGUARD_FIXTURE_FULL);
    const auto load = run("load");
    EXPECT_EQ(load.result, 0);
    EXPECT_EQ(load.mapped, 0);
    // An empty log shows the library was not even loaded and then dropped.
    EXPECT_EQ(load.log, "");
    EXPECT_EQ(run("wndproc").result, 0);

    // With one beside the program too, that one is taken and the other still never loaded.
    besideProgram(CRASHGUARD_FIXTURE_EIGHT);
    EXPECT_EQ(run("load").log, "eight loaded\n");
}

}  // namespace
