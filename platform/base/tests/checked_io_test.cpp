// Files the programs read and write: only regular files are read or replaced, and a link of the
// caller's own or root's is followed to the file it names.
#include "platform/base/checked_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/replacing_file.h"
#include "testing/keepless_renames.h"
#include "testing/other_users.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using platform::Existing;

using testing_support::readWholeFile;

// A character device of the test's own, with the numbers of the system's "full" device (every
// write fails with ENOSPC); nothing when the test may not make device nodes.
bool makeFullDevice(const fs::path& path) {
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
}

TEST(ReplacingFile, NeverTakesThePlaceOfAnythingButARegularFile) {
    testing_support::TempDir dir;
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = dir.path() / "folder";
    fs::create_directory(folder);
    std::vector<fs::path> targets = {fifo, folder};
    const auto device = dir.path() / "full";
    if (makeFullDevice(device)) targets.push_back(device);
    for (const auto& target : targets) {
        SCOPED_TRACE(target.string());
        const auto type = fs::status(target).type();
        const auto file = platform::ReplacingFile::create(target, 0644, false);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().code, ERROR_ACCESS_DENIED);
        EXPECT_EQ(fs::status(target).type(), type);
    }
    // Nothing was left beside them either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(targets.size()));
}

// A folder on the way that cannot be looked at is named for what the system said of it: a
// missing one as missing, but no descriptor left or a name too long in the system's own words.
TEST(ReplacingFile, AFolderThatCannotBeLookedAtIsNamedWithTheSystemsReason) {
    testing_support::TempDir dir;
    std::ofstream(dir.path() / "file") << "x";
    // Holds every descriptor the process may open, under a limit lowered for the while.
    const auto withoutDescriptors = [](const std::function<void()>& run) {
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit low = saved;
        low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        std::vector<int> held;
        for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;) held.push_back(fd);
        run();
        for (const int fd : held) ::close(fd);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    };
    struct Case {
        const char* name;
        fs::path target;
        bool no_descriptors;
        DWORD code;
        std::string why;
    };
    const Case cases[] = {
        {"a missing folder", dir.path() / "missing" / "new", false, ERROR_PATH_NOT_FOUND,
         "its folder does not exist"},
        {"a file for a folder", dir.path() / "file" / "new", false, ERROR_PATH_NOT_FOUND,
         "its folder does not exist"},
        {"a folder's name too long", dir.path() / std::string(300, 'f') / "new", false,
         ERROR_CANTWRITE, std::strerror(ENAMETOOLONG)},
        {"no descriptor left", dir.path() / "new", true, ERROR_CANTWRITE, std::strerror(EMFILE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<platform::PathError> error;
        const auto create = [&] {
            auto file = platform::ReplacingFile::create(c.target, 0600, false);
            if (!file) error = file.error();
        };
        if (c.no_descriptors)
            withoutDescriptors(create);
        else
            create();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->message, "cannot create " + c.target.string() + ": " + c.why);
    }
}

TEST(ReplacingFile, AFollowedLinkKeepsPointingAtTheReplacedFile) {
    testing_support::TempDir dir;
    fs::create_directory(dir.path() / "real");
    const auto file = dir.path() / "real" / "out.txt";
    std::ofstream(file) << "old";
    fs::permissions(file, fs::perms(0640), fs::perm_options::replace);
    // Two links deep: the chain is resolved to the file itself.
    fs::create_symlink(file, dir.path() / "first");
    fs::create_symlink(dir.path() / "first", dir.path() / "link");

    auto replacing = platform::ReplacingFile::create(dir.path() / "link", 0600, true);
    ASSERT_TRUE(replacing);
    ASSERT_TRUE(replacing->write("new"));
    ASSERT_TRUE(replacing->commit());
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "first"));
    EXPECT_EQ(readWholeFile(file), "new");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    // The temporary file was made beside the real file, and is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "real"), fs::directory_iterator()),
              1);

    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    const auto dangling = platform::ReplacingFile::create(dir.path() / "dangling", 0600, false);
    ASSERT_FALSE(dangling);
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

TEST(ReplacingFile, ACommitRefusesADeviceThatTookTheTargetsPlace) {
    testing_support::TempDir dir;
    const auto target = dir.path() / "out";
    auto replacing = platform::ReplacingFile::create(target, 0600, false);
    ASSERT_TRUE(replacing);
    ASSERT_TRUE(replacing->write("bytes"));
    ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    EXPECT_FALSE(replacing->commit());
    EXPECT_TRUE(fs::is_fifo(target));
}

// Another user's link, at the target or on the way to it, is never followed: it could make the
// caller replace a file of its own it never named. Nothing of the caller's changes, and nothing
// is left beside the link.
TEST(ReplacingFile, NeverFollowsALinkOfAnotherUser) {
    if (!testing_support::canActAsOtherUsers())
        GTEST_SKIP() << "a link of another user can only be made by root";
    testing_support::TempDir dir;
    const auto victim = dir.path() / "victim";
    std::ofstream(victim) << "victim";
    fs::create_directory(dir.path() / "folder");
    const uid_t other = testing_support::kOtherUser;
    ASSERT_TRUE(testing_support::makeLinkOwnedBy(other, victim, dir.path() / "foreign"));
    ASSERT_TRUE(testing_support::makeLinkOwnedBy(other, dir.path(), dir.path() / "via"));
    fs::create_symlink(dir.path() / "foreign", dir.path() / "mine");
    const std::string uid = std::to_string(other);
    struct Case {
        fs::path path;
        std::string message;
    };
    const Case cases[] = {
        {dir.path() / "foreign", ": is a link of another user (uid " + uid + "), not followed"},
        {dir.path() / "mine", ": is a link of another user (uid " + uid + "), not followed"},
        {dir.path() / "via" / "victim",
         ": goes through a link of another user (uid " + uid + "), not followed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto file = platform::ReplacingFile::create(c.path, 0644, false);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().code, ERROR_ACCESS_DENIED);
        EXPECT_EQ(file.error().message, c.path.string() + c.message);
        const auto written = platform::writeOutputFile(c.path, "bytes");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), c.path.string() + c.message);
        const auto scratch = dir.path() / "scratch";
        std::ofstream(scratch) << "scratch";
        EXPECT_FALSE(platform::placeFile(scratch, c.path));
        EXPECT_TRUE(fs::exists(scratch));
    }
    EXPECT_EQ(readWholeFile(victim), "victim");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "foreign"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 6);
}

// Seen from an ordinary user: links of its own and of root are followed, another user's is not,
// and the kernel's own checks (no protected_symlinks needed) are not what stops it.
TEST(ReplacingFile, AnOrdinaryUserFollowsItsOwnAndRootsLinksOnly) {
    if (!testing_support::canActAsOtherUsers())
        GTEST_SKIP() << "another user's process can only be made by root";
    testing_support::TempDir dir;
    const uid_t user = testing_support::kOrdinaryUser;
    const auto home = dir.path() / "home";
    fs::create_directory(home);
    fs::permissions(dir.path(), fs::perms(0755), fs::perm_options::replace);
    ASSERT_EQ(::chown(home.c_str(), user, user), 0);
    const auto file = home / "file";
    std::ofstream(file) << "old";
    ASSERT_EQ(::chown(file.c_str(), user, user), 0);
    // A shared folder anyone may write in, without the sticky bit the kernel's check needs.
    const auto shared = dir.path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(0777), fs::perm_options::replace);
    ASSERT_TRUE(testing_support::makeLinkOwnedBy(user, file, shared / "own"));
    fs::create_symlink(file, shared / "roots");
    ASSERT_TRUE(
        testing_support::makeLinkOwnedBy(testing_support::kOtherUser, file, shared / "foreign"));
    const int status = testing_support::runAsUser(user, [&] {
        int failures = 0;
        for (const char* name : {"own", "roots"})
            if (!platform::writeOutputFile(shared / name, name)) failures |= 1;
        if (platform::writeOutputFile(shared / "foreign", "foreign")) failures |= 2;
        return failures;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readWholeFile(file), "roots");
    for (const char* name : {"own", "roots", "foreign"}) EXPECT_TRUE(fs::is_symlink(shared / name));
}

// A finished file put in place: renamed through the caller's own link to the file it names
// (the link stays), copied whole across file systems, and refused where no output may go.
TEST(PlaceFile, PutsAFinishedFileWhereAnOutputMayGo) {
    testing_support::TempDir dir;
    const auto made = [&](const char* text) {
        const auto path = dir.path() / "finished";
        std::ofstream(path) << text;
        fs::permissions(path, fs::perms(0644), fs::perm_options::replace);
        return path;
    };
    const auto real = dir.path() / "real";
    std::ofstream(real) << "old";
    fs::create_symlink(real, dir.path() / "link");
    ASSERT_TRUE(platform::placeFile(made("first"), dir.path() / "link"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
    EXPECT_EQ(readWholeFile(real), "first");
    EXPECT_FALSE(fs::exists(dir.path() / "finished"));

    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto refused = platform::placeFile(made("second"), fifo);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, fifo.string() + ": is a FIFO, not a regular file");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::exists(dir.path() / "finished"));

    // /dev/shm is a file system of its own where it exists apart from the temporary folder.
    struct stat shm {
    }, here{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev)
        return;
    const auto across = fs::path("/dev/shm") / dir.path().filename();
    fs::create_directory(across);
    ASSERT_TRUE(platform::placeFile(made("third"), across / "copied"));
    EXPECT_EQ(readWholeFile(across / "copied"), "third");
    EXPECT_EQ(fs::status(across / "copied").permissions(), fs::perms(0644));
    EXPECT_FALSE(fs::exists(dir.path() / "finished"));
    fs::remove_all(across);
}

TEST(CheckedFiles, InputsAreRegularFilesWithinTheirCap) {
    testing_support::TempDir dir;
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto small = dir.path() / "small";
    std::ofstream(small, std::ios::binary) << std::string("a\0b", 3);
    fs::create_symlink(small, dir.path() / "link");
    struct Case {
        fs::path path;
        std::uint64_t cap;
        const char* want;  // the bytes, or the end of the message
    };
    const Case cases[] = {
        {small, 3, "a\0b"},
        {dir.path() / "link", 3, "a\0b"},
        {small, 2, ": 3 bytes, above the limit of 2 bytes"},
        {dir.path(), 100, ": is a directory, not a regular file"},
        {fifo, 100, ": is a FIFO, not a regular file"},  // never blocks for a writer
        {"/dev/zero", 100, ": is a device, not a regular file"},
        {dir.path() / "missing", 100, ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto got = platform::readInputFile(c.path, c.cap);
        if (got) {
            EXPECT_EQ(*got, std::string(c.want, 3));
        } else {
            EXPECT_EQ(got.error(), c.path.string() + c.want);
        }
    }
}

TEST(CheckedFiles, OutputsSayWhyTheyCannotBeWritten) {
    testing_support::TempDir dir;
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, dir.path() / "to-fifo");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    struct Case {
        fs::path path;
        std::string message;
    };
    std::vector<Case> cases = {
        {dir.path(), dir.path().string() + ": is a directory, not a regular file"},
        {fifo, fifo.string() + ": is a FIFO, not a regular file"},
        {dir.path() / "to-fifo",
         (dir.path() / "to-fifo").string() + ": is a FIFO, not a regular file"},
        {dir.path() / "dangling", (dir.path() / "dangling").string() + ": the link names no file"},
        {dir.path() / "no" / "file",
         "cannot create " + (dir.path() / "no" / "file").string() + ": its folder does not exist"},
    };
    const auto device = dir.path() / "full";
    if (makeFullDevice(device)) {
        cases.push_back({device, device.string() + ": is a device, not a regular file"});
        fs::create_symlink(device, dir.path() / "to-full");
        cases.push_back({dir.path() / "to-full",
                         (dir.path() / "to-full").string() + ": is a device, not a regular file"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto type = fs::symlink_status(c.path).type();
        const auto written = platform::writeOutputFile(c.path, "bytes");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), c.message);
        EXPECT_EQ(fs::symlink_status(c.path).type(), type);
    }
    if (fs::exists(device)) {
        EXPECT_TRUE(fs::is_character_file(device));
    }

    const auto made = dir.path() / "made";
    ASSERT_TRUE(platform::writeOutputFile(made, "bytes"));
    EXPECT_EQ(readWholeFile(made), "bytes");
    EXPECT_EQ(fs::status(made).permissions(), fs::perms(0644));
}

// A name kept (a new file that never takes the place of anything) is taken by whatever stands
// there: a file, a folder, a FIFO, a link of the caller's own or of another user, one that names
// nothing. Nothing there is followed, opened or changed, nothing is left beside it, and the
// message says what stands there and whose it is.
TEST(ReplacingFile, AKeptNameIsTakenByWhateverStandsThere) {
    testing_support::TempDir dir;
    const auto victim = dir.path() / "victim";
    std::ofstream(victim) << "victim";
    const auto at = [&](const char* name) { return dir.path() / name; };
    std::ofstream(at("file")) << "file";
    fs::create_directory(at("folder"));
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    fs::create_symlink(victim, at("own-link"));
    fs::create_symlink(dir.path() / "nowhere", at("dangling"));
    const std::string me = std::to_string(::geteuid());
    struct Case {
        const char* name;
        std::string taken_by;
    };
    std::vector<Case> cases = {{"file", "a file (uid " + me + ")"},
                               {"folder", "a directory (uid " + me + ")"},
                               {"fifo", "a FIFO (uid " + me + ")"},
                               {"own-link", "a symbolic link (uid " + me + ")"},
                               {"dangling", "a symbolic link (uid " + me + ")"}};
    if (testing_support::canActAsOtherUsers()) {
        const uid_t other = testing_support::kOtherUser;
        ASSERT_TRUE(testing_support::makeLinkOwnedBy(other, victim, at("foreign-link")));
        cases.push_back({"foreign-link", "a symbolic link (uid " + std::to_string(other) + ")"});
    }
    const auto entries = [&] {
        return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
    };
    const auto before = entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = at(c.name);
        const auto type = fs::symlink_status(path).type();
        const std::string message = path.string() + ": the name is taken by " + c.taken_by;
        const auto file = platform::ReplacingFile::create(path, 0644, false, Existing::Keep);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().code, ERROR_FILE_EXISTS);
        EXPECT_EQ(file.error().message, message);
        const auto scratch = dir.path() / "scratch";
        std::ofstream(scratch) << "scratch";
        const auto placed = platform::placeFile(scratch, path, Existing::Keep);
        ASSERT_FALSE(placed);
        EXPECT_EQ(placed.error().code, ERROR_FILE_EXISTS);
        EXPECT_EQ(placed.error().message, message);
        EXPECT_EQ(readWholeFile(scratch), "scratch");
        fs::remove(scratch);
        EXPECT_EQ(fs::symlink_status(path).type(), type);
    }
    EXPECT_EQ(readWholeFile(victim), "victim");
    EXPECT_EQ(readWholeFile(at("file")), "file");
    EXPECT_EQ(entries(), before);

    // A free name is made, and keeps what it was given.
    auto made = platform::ReplacingFile::create(at("free"), 0644, false, Existing::Keep);
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->write("made"));
    ASSERT_TRUE(made->commit());
    EXPECT_EQ(readWholeFile(at("free")), "made");
}

// A kept name that something takes between the file's making and its commit stays as it was:
// the commit fails and says what took it.
TEST(ReplacingFile, AKeptNameTakenBeforeTheCommitStaysAsItWas) {
    testing_support::TempDir dir;
    const std::string me = std::to_string(::geteuid());
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> take;
        const char* taken_by;
    };
    const Case cases[] = {
        {"file", [](const fs::path& p) { std::ofstream(p) << "theirs"; }, "a file"},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "a FIFO"},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, "a directory"},
        {"link", [&](const fs::path& p) { fs::create_symlink(dir.path() / "nowhere", p); },
         "a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / c.name;
        auto file = platform::ReplacingFile::create(path, 0644, false, Existing::Keep);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write("ours"));
        c.take(path);
        const auto type = fs::symlink_status(path).type();
        EXPECT_FALSE(file->commit());
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(file->failure().code, ERROR_FILE_EXISTS);
        EXPECT_EQ(file->failure().message,
                  path.string() + ": the name is taken by " + c.taken_by + " (uid " + me + ")");
        EXPECT_EQ(fs::symlink_status(path).type(), type);
    }
    EXPECT_EQ(readWholeFile(dir.path() / "file"), "theirs");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
}

// Where the file system takes neither renameat2's RENAME_NOREPLACE nor links, a kept name
// cannot be made safe from what another process puts there meanwhile: nothing is placed, and
// the message says so, with the path and the link's reason. A replaced name is written as ever.
TEST(ReplacingFile, AFileSystemWithoutKeepingRenamesOrLinksSaysItCannotKeepTheName) {
    testing_support::TempDir dir;
    const auto kept = dir.path() / "kept";
    const auto placed = dir.path() / "placed";
    const auto replaced = dir.path() / "replaced";
    const auto said = dir.path() / "said";
    const int status = testing_support::runWithoutKeepingRenames([&] {
        std::ofstream out(said);
        auto file = platform::ReplacingFile::create(kept, 0644, false, Existing::Keep);
        if (!file || !file->write("kept")) return 1;
        if (file->commit()) return 2;
        out << file->failure().code << "\n" << file->failure().message << "\n";
        const auto scratch = dir.path() / "scratch";
        std::ofstream(scratch) << "scratch";
        const auto put = platform::placeFile(scratch, placed, Existing::Keep);
        if (put) return 3;
        out << put.error().code << "\n" << put.error().message << "\n";
        return platform::writeOutputFile(replaced, "replaced") ? 0 : 4;
    });
    ASSERT_NE(status, -1) << "a seccomp filter cannot be set here";
    EXPECT_EQ(status, 0);
    const std::string cannot =
        ": the file system of its folder cannot place a file without perhaps replacing one "
        "there: it takes neither a rename that keeps what is at the name nor a link "
        "(Operation not permitted)";
    EXPECT_EQ(readWholeFile(said), std::to_string(ERROR_NOT_SUPPORTED) + "\ncannot write " +
                                       kept.string() + cannot + "\n" +
                                       std::to_string(ERROR_NOT_SUPPORTED) + "\ncannot write " +
                                       placed.string() + cannot + "\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(kept)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(placed)));
    EXPECT_EQ(readWholeFile(dir.path() / "scratch"), "scratch");
    EXPECT_EQ(readWholeFile(replaced), "replaced");
    // Nothing of the kept file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

}  // namespace
