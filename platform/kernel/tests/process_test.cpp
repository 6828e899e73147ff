// Programs started by spawnProgram, and files opened by CreateFileA.
#include "platform/kernel/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/kernel/file.h"
#include "testing/other_users.h"
#include "testing/recording_opener.h"
#include "testing/temp_dir.h"

namespace {

// A file that does not exist yet reads as an empty string, which lets a caller poll for output
// before the program has created its log.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Answers -1 when the wait fails or the program was ended by a signal. Exit codes run from 0 to
// 255, so the two cannot be confused.
int waitFor(int pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(SpawnProgram, RunsArgvAsGivenWithOnlyTheStandardDescriptorsInANewSession) {
    testing_support::TempDir dir;
    const auto log = dir.path() / "out.log";
    // A descriptor this process holds open must not reach the child.
    const int leaked = ::open(dir.path().c_str(), O_RDONLY);  // no O_CLOEXEC on purpose
    // With the standard streams open, a new descriptor is at least 3. A lower number would be one
    // the child is meant to have, and the check on its descriptors would prove nothing.
    ASSERT_GE(leaked, 3);
    // The script prints its arguments, each followed by a bar, then its open descriptors on one
    // line. It prints \"leader\" only if its session id equals its own process id, and writes
    // \"oops\" to standard error.
    const std::string script =
        "printf '%s|' \"$@\"; echo; ls /proc/self/fd | sort -n | tr '\\n' ' '; echo; "
        "test \"$(ps -o sid= -p $$ | tr -d ' ')\" = \"$$\" && echo leader; echo oops >&2";
    // The shell takes the \"sh\" after the script as $0, so \"$@\" begins with \"a b\". The other
    // arguments hold shell syntax that must arrive as plain text.
    auto pid = platform::spawnProgram("/bin/sh", {"-c", script, "sh", "a b", "$(reboot)", ";x"},
                                      {log, true});
    ::close(leaked);
    ASSERT_TRUE(pid) << pid.error();
    EXPECT_EQ(waitFor(*pid), 0);
    const std::string text = readAll(log);
    EXPECT_NE(text.find("a b|$(reboot)|;x|"), std::string::npos) << text;
    // 0, 1, 2 and the descriptor ls itself opens to read the folder.
    EXPECT_NE(text.find("\n0 1 2 3 \n"), std::string::npos) << text;
    EXPECT_NE(text.find("leader"), std::string::npos) << text;
    // This was written to standard error, so finding it in the log shows that both output streams
    // were sent there.
    EXPECT_NE(text.find("oops"), std::string::npos) << text;
    struct stat info {};
    ASSERT_EQ(::stat(log.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SpawnProgram, RefusesARelativePathAndReportsAMissingProgram) {
    // A bare program name is refused and not searched for in PATH, even though sh exists on the
    // system.
    auto relative = platform::spawnProgram("sh", {"-c", "true"});
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error(), ERROR_INVALID_PARAMETER);
    // The failure to start comes back from the call itself, so a caller need not wait for a child
    // to learn that the program is missing.
    auto missing = platform::spawnProgram("/nonexistent/program", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), ERROR_FILE_NOT_FOUND);
}

TEST(SpawnProgram, SetsArgvZeroAndWaitsWithATimeOut) {
    testing_support::TempDir dir;
    const auto log = dir.path() / "out.log";
    // The arguments in /proc/$$/cmdline are separated by zero bytes, which tr turns into bars. The
    // sleep of 0.3 seconds keeps the program running past the first, short wait.
    auto pid = platform::spawnProgramAs(
        "/bin/sh", "ChosenName", {"-c", "tr '\\0' '|' < /proc/$$/cmdline; echo; sleep 0.3; exit 7"},
        {log, false});
    ASSERT_TRUE(pid);
    // The wait gives up after 10 ms while the program still sleeps. A timeout leaves it unreaped,
    // so the next wait can still collect its exit code.
    auto early = platform::waitForProgram(*pid, 10);
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error(), ERROR_TIMEOUT);
    // A timeout of -1 waits without a limit until the program ends.
    auto code = platform::waitForProgram(*pid, -1);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 7);
    // \"ChosenName|-c|\" is 10 + 1 + 2 + 1 = 14 characters. It shows that argument zero is the
    // chosen name and not the path that was run.
    EXPECT_EQ(readAll(log).substr(0, 14), "ChosenName|-c|");
    // The wait before has already collected the program, so its id no longer names a child to wait
    // for.
    auto reaped = platform::waitForProgram(*pid, 0);
    ASSERT_FALSE(reaped);
    EXPECT_EQ(reaped.error(), ERROR_INVALID_HANDLE);
}

// A program started and let go runs as asked but is no child of this process: nothing of it is
// left to reap, and waiting for it is refused at once. (Before, nothing could start a program
// without a thread left waiting for it, or without a zombie once it ended.)
TEST(SpawnProgram, ADetachedProgramRunsAndIsNoChildOfOurs) {
    testing_support::TempDir dir;
    const auto log = dir.path() / "out.log";
    // The third option is the one that lets the program go. The first two again name the log and
    // send standard error to it.
    platform::SpawnOptions options{log, true, true};
    auto pid = platform::spawnProgramAs(
        "/bin/sh", "LetGo", {"-c", "tr '\\0' '|' < /proc/$$/cmdline; echo done"}, options);
    ASSERT_TRUE(pid) << pid.error();
    EXPECT_GT(*pid, 0);
    const auto reaped = platform::waitForProgram(*pid, 0);
    ASSERT_FALSE(reaped);
    EXPECT_EQ(reaped.error(), ERROR_INVALID_HANDLE);
    // For a running child WNOHANG would give 0 and for an ended one its id. A result of -1 means
    // that the process is no child of this one.
    EXPECT_EQ(::waitpid(*pid, nullptr, WNOHANG), -1);
    // The command line itself holds "done": wait for the echo's line, not for the word.
    for (int i = 0; i < 3000 && readAll(log).find("|done\n") == std::string::npos; ++i)
        ::usleep(10000);
    // Every argument ends in a zero byte, so the command line closes with a bar and the echoed
    // \"done\" follows it directly. The loop above polls every 10 ms for up to 30 seconds because
    // the program cannot be waited for.
    EXPECT_EQ(readAll(log), "LetGo|-c|tr '\\0' '|' < /proc/$$/cmdline; echo done|done\n");

    // Letting a program go does not lose the start error: the missing file is still reported to
    // the caller.
    auto missing = platform::spawnProgram("/nonexistent/program", {}, options);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), ERROR_FILE_NOT_FOUND);
}

TEST(ReplaceProgram, RunsInPlaceWithTheStandardStreamsAndNoOtherDescriptor) {
    testing_support::TempDir dir;
    const auto log = dir.path() / "out.log";
    const int leaked = ::open(dir.path().c_str(), O_RDONLY);  // no O_CLOEXEC on purpose
    ASSERT_GE(leaked, 3);
    // On success replaceProgram does not come back, so it runs in a forked child and leaves the
    // test process intact.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child points its standard output at the log before it is replaced, and the new
        // program inherits it. It leaves by _exit on failure so that it never runs the rest of the
        // test program. Codes 98 and 99 tell a failed set-up and a failed replacement apart from
        // the script's own 7.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || ::dup2(out, 1) != 1) ::_exit(98);
        ::close(out);
        platform::replaceProgram(
            "/bin/sh",
            {"-c", "printf '%s|' \"$@\"; ls /proc/self/fd | sort -n | tr '\\n' ' '; exit 7", "sh",
             "a b", ""});
        ::_exit(99);
    }
    ::close(leaked);
    EXPECT_EQ(waitFor(pid), 7);
    // 0, 1, 2 and the descriptor ls itself opens to read the folder.
    EXPECT_EQ(readAll(log), "a b||0 1 2 3 ");
    // A replacement that fails returns its error code and leaves the caller running, so these two
    // calls can be made without a fork.
    EXPECT_EQ(platform::replaceProgram("sh", {}), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(platform::replaceProgram(dir.path() / "missing", {}),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(CreateFileA, CreatesPrivateFilesAndRefusesAFifo) {
    testing_support::TempDir dir;
    const std::string name = (dir.path() / "log.txt").string();
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS succeeds for new and existing files alike, and the last error tells them
    // apart: ERROR_SUCCESS here, ERROR_ALREADY_EXISTS for the second call below.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "hello", 5, &written, nullptr));
    EXPECT_EQ(written, 5u);
    EXPECT_TRUE(FlushFileBuffers(file));
    CloseHandle(file);
    struct stat info {};
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Begun afresh, and as private as a new file even when someone widened it.
    ::chmod(name.c_str(), 0644);
    file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(file);
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    // The five bytes of \"hello\" are gone although nothing was written through the new handle, so
    // opening alone emptied the file.
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // CREATE_NEW takes only a name that is free, so the file that CREATE_ALWAYS has just reopened
    // makes it fail.
    EXPECT_EQ(CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(CreateFileA((dir.path() / "none").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                          nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    const auto fifo = dir.path() / "fifo";
    // Opening a FIFO to read normally blocks until a writer appears. None ever does here, so the
    // call has to refuse it without hanging.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(CreateFileA(fifo.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(WriteFile(nullptr, "x", 1, nullptr, nullptr));
}

// A file opened to write (a log the user names) goes through the caller's own links only: a link
// another user put in its place is refused, and the file it names keeps what it held.
TEST(CreateFileA, WritesThroughTheCallersOwnLinksOnly) {
    testing_support::TempDir dir;
    const auto mine = dir.path() / "mine.log";
    std::ofstream(mine) << "old";
    ::symlink(mine.c_str(), (dir.path() / "own").c_str());
    // The link belongs to the caller and is followed: the text must end up in the file it names,
    // replacing \"old\".
    HANDLE file = CreateFileA((dir.path() / "own").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(WriteFile(file, "new", 3, nullptr, nullptr));
    CloseHandle(file);
    EXPECT_EQ(readAll(mine), "new");

    // The part above needs no special rights and has already run. Only the checks with a link
    // owned by someone else are skipped.
    if (!testing_support::canActAsOtherUsers())
        GTEST_SKIP() << "a link of another user can only be made by root";
    const auto foreign = dir.path() / "foreign";
    ASSERT_TRUE(testing_support::makeLinkOwnedBy(testing_support::kOtherUser, mine, foreign));
    // CREATE_ALWAYS and TRUNCATE_EXISTING would empty the target if the link were followed before
    // it was refused. The read after the loop rules that out.
    for (const DWORD disposition : {CREATE_ALWAYS, OPEN_ALWAYS, OPEN_EXISTING, TRUNCATE_EXISTING}) {
        SCOPED_TRACE(disposition);
        EXPECT_EQ(CreateFileA(foreign.c_str(), GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(readAll(mine), "new");
}

}  // namespace

namespace {

TEST(OpenUrl, HandsOnlyWebAddressesToTheOpenerAsOneArgument) {
    const testing_support::RecordingOpener opener;
    const auto record = opener.record();

    // The list covers an empty string, other schemes, text that a program could take for an
    // option, an address without a host, and addresses broken by a space or a line break.
    for (const char* refused : {"", "file:///etc/passwd", "javascript:x", "-rf", "http://",
                                "https://a b", "https://a\nb", "ftp://a.test/", "mailto:a@b"}) {
        const auto started = platform::openUrl(refused);
        ASSERT_FALSE(started) << refused;
        EXPECT_EQ(started.error(), ERROR_INVALID_PARAMETER);
    }
    // A record here would mean that one of the refused strings had reached the opener.
    EXPECT_FALSE(std::filesystem::exists(record));

    // The scheme is in capitals and must still count as a web address. The rest holds characters
    // special to a shell, which must arrive unchanged.
    const std::string address = "HTTPS://a.test/$(touch%20pwned);x?y=1&z='q'";
    const auto started = platform::openUrl(address);
    ASSERT_TRUE(started);
    EXPECT_EQ(opener.waitForRecord(), "1\n" + address + "\n");
    EXPECT_FALSE(std::filesystem::exists(opener.folder() / "pwned"));

    // The opener named in the environment must itself be an absolute path. The address is a good
    // one, so the relative opener is the reason for the refusal.
    testing_support::ScopedEnv relative("FLARION_URL_OPENER", "opener.sh");
    EXPECT_FALSE(platform::openUrl("https://a.test/"));
}

TEST(OpenFile, HandsAnExistingLocalFileToTheOpenerAsOneArgument) {
    const testing_support::RecordingOpener opener;
    const auto record = opener.record();
    // The name contains a space, a semicolon and a command substitution, so a shell handling it
    // would split or run it.
    const auto file = opener.folder() / "a b;$(touch pwned).txt";
    std::ofstream(file) << "x";

    struct Case {
        std::filesystem::path path;
        DWORD error;
    };
    // The name with a line break is refused for its form, although no such file exists. The folder
    // does exist but is not a file, so it gets the same answer as a missing one.
    const Case refused[] = {{"relative.txt", ERROR_INVALID_PARAMETER},
                            {opener.folder() / "line\nbreak", ERROR_INVALID_PARAMETER},
                            {opener.folder() / "missing.txt", ERROR_FILE_NOT_FOUND},
                            {opener.folder(), ERROR_FILE_NOT_FOUND}};
    for (const Case& c : refused) {
        const auto started = platform::openFile(c.path);
        ASSERT_FALSE(started) << c.path;
        EXPECT_EQ(started.error(), c.error) << c.path;
    }
    EXPECT_FALSE(std::filesystem::exists(record));

    // The path goes in as folder/./name and is recorded as folder/name, so it is tidied before it
    // is handed over.
    const auto started = platform::openFile(opener.folder() / "." / file.filename());
    ASSERT_TRUE(started);
    EXPECT_EQ(opener.waitForRecord(), "1\n" + file.string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(opener.folder() / "pwned"));
}

}  // namespace
