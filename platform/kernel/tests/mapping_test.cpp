/*
 * Exercises named and unnamed shared memory sections from creation through mapping to removal.
 * Most tests first set up their own runtime folder, then call createSection, which returns the
 * handle and can hand back the last error. Named sections show up as files in that folder, so the
 * tests count, alter or replace those files to check lifetime and access rules. Handles and views
 * both keep a section alive, so a name starts afresh only after the last of either is gone.
 */
#include "platform/kernel/mapping.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "testing/runtime_folder.h"
#include "testing/scoped_mount.h"

namespace {

using testing_support::ScopedRuntimeFolder;

constexpr char kName[] = "Scriptora FlarionTZP140QueuedJobObject";

// Asks for read and write access with no file behind the section. The last error is copied out
// straight after the call because a successful call also reports through it: ERROR_SUCCESS for a
// new section, ERROR_ALREADY_EXISTS for one that was there. Reading it later would risk another
// call having changed it.
HANDLE createSection(const char* name, DWORD size, DWORD* last_error = nullptr) {
    HANDLE handle =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
    if (last_error) *last_error = GetLastError();
    return handle;
}

// Counts directory entries of whatever kind, without going into subfolders. A result of 0 after
// the last close shows that a section left nothing behind.
std::size_t filesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

TEST(Mapping, CreateOrOpenSharesOneSectionAndTellsWhoCreatedIt) {
    ScopedRuntimeFolder folder;
    DWORD error = 0;
    // With 4096-byte pages, 12300 bytes are three full pages (12288) and 12 bytes of a fourth. The
    // last byte, 12299, therefore tests that the partly used final page is mapped and shared as
    // well.
    HANDLE first = createSection(kName, 12300, &error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(error, ERROR_SUCCESS);
    HANDLE second = createSection(kName, 12300, &error);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
    HANDLE opened = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kName);
    ASSERT_NE(opened, nullptr);

    // A length of 0 maps the section from the offset to its end. The two views come from different
    // handles, so a write seen through the other one proves both reach the same memory.
    auto* a = static_cast<unsigned char*>(MapViewOfFile(first, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    auto* b = static_cast<unsigned char*>(MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[12299], 0);  // a new section is zeroed
    a[12299] = 0x50;
    EXPECT_EQ(b[12299], 0x50);
    // A name of another kind does not see the section.
    HANDLE other = createSection("Scriptora FlarionTZP140CurrentJobObject", 100, &error);
    EXPECT_EQ(error, ERROR_SUCCESS);

    // All the handles go first while both views are still mapped, so the views must unmap
    // correctly without any handle left.
    for (HANDLE h : {first, second, opened, other}) EXPECT_TRUE(CloseHandle(h));
    EXPECT_TRUE(UnmapViewOfFile(a));
    EXPECT_TRUE(UnmapViewOfFile(b));
}

TEST(Mapping, LastHolderRemovesItAndTheNextCreatorStartsAfresh) {
    ScopedRuntimeFolder folder;
    HANDLE first = createSection(kName, 4096);
    ASSERT_NE(first, nullptr);
    auto* view = static_cast<char*>(MapViewOfFile(first, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    std::strcpy(view, "kept by the view");
    // The view alone keeps the section alive.
    EXPECT_TRUE(CloseHandle(first));
    DWORD error = 0;
    HANDLE again = createSection(kName, 4096, &error);
    EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
    // The second handle joined the section that the view kept alive. Once it is closed the view is
    // again the only holder, so the unmap below is what must remove the file.
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_EQ(filesIn(folder.path()), 0u);

    HANDLE fresh = createSection(kName, 4096, &error);
    EXPECT_EQ(error, ERROR_SUCCESS);
    auto* fresh_view = static_cast<char*>(MapViewOfFile(fresh, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    EXPECT_EQ(fresh_view[0], 0);
    UnmapViewOfFile(fresh_view);
    CloseHandle(fresh);
    // Creating would succeed here, so opening is used to tell that the name is gone after the last
    // close.
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kName), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Mapping, RefusesASectionSmallerThanAsked) {
    ScopedRuntimeFolder folder;
    HANDLE small = createSection(kName, 306);
    ASSERT_NE(small, nullptr);
    DWORD error = 0;
    // The existing section has 306 bytes, so a request for 307 fails by a single byte, while the
    // request for 28 below fits and joins it.
    EXPECT_EQ(createSection(kName, 307, &error), nullptr);
    EXPECT_EQ(error, ERROR_INVALID_PARAMETER);
    HANDLE smaller = createSection(kName, 28, &error);
    EXPECT_NE(smaller, nullptr);
    EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
    // Opened smaller, it still maps what exists.
    void* view = MapViewOfFile(smaller, FILE_MAP_ALL_ACCESS, 0, 0, 306);
    EXPECT_NE(view, nullptr);
    // The limit is the real size of 306 and not the 28 this handle was asked with: 306 bytes map,
    // 307 do not.
    EXPECT_EQ(MapViewOfFile(smaller, FILE_MAP_ALL_ACCESS, 0, 0, 307), nullptr);
    UnmapViewOfFile(view);
    CloseHandle(smaller);
    CloseHandle(small);
}

TEST(Mapping, RefusesFilesThatAnotherUserCouldHaveMadeOrRead) {
    ScopedRuntimeFolder folder;
    HANDLE section = createSection(kName, 4096);
    ASSERT_NE(section, nullptr);
    std::filesystem::path file;
    // The section is the only thing in the folder, so the last entry seen is its file. Finding it
    // this way keeps the test independent of how a name is turned into a file name.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        file = entry.path();

    // Group read access alone is enough for a refusal, although the owner is still right. The mode
    // is put back afterwards so that the next check fails for the owner only.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    DWORD error = 0;
    EXPECT_EQ(createSection(kName, 4096, &error), nullptr);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    // Giving a file to another user needs root, so this part runs only then. The owner is restored
    // before the handle is closed.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        EXPECT_EQ(createSection(kName, 4096, &error), nullptr);
        EXPECT_EQ(error, ERROR_ACCESS_DENIED);
        ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
    }
    CloseHandle(section);

    // A symbolic link planted under an object's name is not followed.
    const auto target = folder.path() / "elsewhere";
    // The target belongs to the caller and gets mode 0600, so neither owner nor mode can explain
    // the refusal. Closing the section above freed the path, without which creating the link there
    // would throw.
    std::FILE* f = std::fopen(target.c_str(), "w");
    std::fclose(f);
    ::chmod(target.c_str(), 0600);
    std::filesystem::create_symlink(target, file);
    EXPECT_EQ(createSection(kName, 4096, &error), nullptr);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    std::filesystem::remove(file);

    // A runtime folder open to others is refused before any object is made in it.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    // The link has been removed by now, so the folder's mode 0755 is the one remaining reason for
    // the denial.
    EXPECT_EQ(createSection(kName, 4096, &error), nullptr);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
}

TEST(Mapping, ArgumentErrors) {
    ScopedRuntimeFolder folder;
    HANDLE not_a_file = reinterpret_cast<HANDLE>(std::intptr_t{12});
    EXPECT_EQ(CreateFileMappingA(not_a_file, nullptr, PAGE_READWRITE, 0, 10, kName), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(createSection(kName, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // An empty name is an error of its own, unlike a null name, which makes an unnamed section
    // further down.
    EXPECT_EQ(createSection("", 10), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_EQ(MapViewOfFile(not_a_file, FILE_MAP_ALL_ACCESS, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The address of a local variable was never returned by MapViewOfFile, so there is no view to
    // unmap.
    int local = 0;
    EXPECT_FALSE(UnmapViewOfFile(&local));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    HANDLE unnamed = createSection(nullptr, 5000);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(MapViewOfFile(unnamed, FILE_MAP_ALL_ACCESS, 0, 1, 0), nullptr);  // not page-aligned
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(CloseHandle(unnamed));
    EXPECT_FALSE(CloseHandle(unnamed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(filesIn(folder.path()), 0u);
}

TEST(Mapping, NamesThatAreNotFileNamesStayDistinct) {
    ScopedRuntimeFolder folder;
    // Both names are 300 characters long, above the usual limit of 255 bytes for a file name, and
    // differ only in the last one. Cutting them short would turn them into the same name.
    const std::string long_a(300, 'a');
    const std::string long_b = std::string(299, 'a') + "b";
    // The first two would collide if a slash were written as %2F without also escaping the percent
    // sign. The name \"..\" would point at the parent folder if used as it stands.
    const char* names[] = {"a/b", "a%2Fb", "a:b", "a b", "..", long_a.c_str(), long_b.c_str()};
    // The handles stay open until the loop is over. Two names sharing a section would then show up
    // as ERROR_ALREADY_EXISTS on the later one.
    std::vector<HANDLE> handles;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        DWORD error = 0;
        handles.push_back(createSection(name, 64, &error));
        EXPECT_NE(handles.back(), nullptr);
        EXPECT_EQ(error, ERROR_SUCCESS);
    }
    for (HANDLE h : handles) CloseHandle(h);
}

// A section takes its pages on the runtime folder's file system as it is made: written whole
// once the folder has filled up, it ends nobody (a page first written on a full file system would
// end the process with SIGBUS); one asked for once the folder is full fails and says so.
TEST(Mapping, ASectionTakesItsPagesAsItIsMade) {
    ScopedRuntimeFolder folder;
    std::string why;
    // The folder gets a file system of 256 KiB, of which the section below takes 128 KiB. Where
    // mounting is not possible the test is skipped with the reason.
    auto disk = testing_support::ScopedMount::tmpfs(folder.path(), 256 << 10, &why);
    if (!disk) GTEST_SKIP() << why;
    // The mounted root has a mode of its own, and a runtime folder open to others is refused, so
    // it is narrowed to the owner.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    constexpr DWORD kSize = 128 << 10;
    HANDLE section = createSection(kName, kSize);
    ASSERT_NE(section, nullptr);
    {
        // Each 4096-byte block is flushed at once so that a full disk ends the loop right away.
        // The file stays in place when the stream closes, which keeps the space used up.
        std::ofstream filler(folder.path() / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    }
    auto* bytes = static_cast<unsigned char*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(bytes, nullptr);
    // Touches each page of the section while the file system has no room left. This works only if
    // the pages were already taken at creation.
    std::memset(bytes, 0x5A, kSize);
    EXPECT_EQ(bytes[kSize - 1], 0x5A);

    DWORD error = ERROR_SUCCESS;
    EXPECT_EQ(createSection("Scriptora FlarionTZP140CurrentJobObject", kSize, &error), nullptr);
    EXPECT_NE(error, ERROR_SUCCESS);
    EXPECT_TRUE(UnmapViewOfFile(bytes));
    EXPECT_TRUE(CloseHandle(section));
}

}  // namespace
