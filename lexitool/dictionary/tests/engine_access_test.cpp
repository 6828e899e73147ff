/*
 * Builds up a tool folder piece by piece around one EngineAccess and checks its answers at each
 * stage. Book paths and the home address come from davov.ini by way of the library in that folder.
 * A book is reported only if its file has the size the ini announces.
 */
#include "engine_access.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.h"

namespace lexitool::dictionary {
namespace {

// Binary mode keeps the file exactly as long as the string, which the size checks depend on. The
// stream closes at the end of the statement.
void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(EngineAccess, BooksOfTheAnnouncedSizeOnly) {
    testing_support::TempDir tool;
    // Created while the folder is still empty. The same object has to find the library later, so a
    // failed first attempt must not be final.
    EngineAccess access(tool.path());
    EXPECT_FALSE(access.BookPath(false));  // no library yet
    EXPECT_FALSE(access.HomeUrl());

    std::filesystem::copy_file(DAVOV_LIBRARY, tool.path() / "DAVOV.DLL");
    write(tool.path() / "davov.ini",
          "[Books]\nUS=books/us.book\nUSSize=5\nUK=uk.book\nUKSize=5\n"
          "[Home]\nURL=https://example.invalid/home\n");
    std::filesystem::create_directory(tool.path() / "books");
    write(tool.path() / "books/us.book", "12345");
    write(tool.path() / "uk.book", "123456");  // one byte more than announced

    EXPECT_EQ(access.BookPath(false), tool.path() / "books/us.book");  // loaded on this call
    EXPECT_FALSE(access.BookPath(true));
    EXPECT_EQ(access.HomeUrl(), "https://example.invalid/home");

    // With the library loaded, a name it does not export is answered with false.
    std::int32_t result = -1;
    EXPECT_FALSE(access.CallFunction("NoSuchFunction", &result));
    // Replaces the ini while the library stays loaded, so the next call has to go by the new text.
    write(tool.path() / "davov.ini", "[Books]\nUS=\n");
    EXPECT_FALSE(access.CallFunction("GetUSUpmostBook", &result));  // size 0
}

}  // namespace
}  // namespace lexitool::dictionary
