#pragma once
// A Type 1 face that the system holds only as a text font file (PFA), for the tests of faces
// that go to printers as their own files. t1ascii makes it from the system's binary Nimbus Roman
// file, renamed so that no other file holds its family, in a folder of the test's; the process's
// fontconfig configuration (FONTCONFIG_FILE) becomes the system's with that folder added. It is
// made before anything in the process starts fontconfig, as a global test environment:
//   ::testing::AddGlobalTestEnvironment(new testing_support::TextType1FaceEnvironment);
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "testing/temp_dir.h"

namespace testing_support {

inline constexpr char kTextType1Family[] = "Pfa Test Roman";
inline constexpr char kTextType1Name[] = "PfaTestRoman-Regular";

// Makes the face and the configuration that lists it in `folder`, and checks with fc-list that
// fontconfig lists it as a Type 1 face; answers what went wrong, empty on success.
std::string makeTextType1Face(const std::filesystem::path& folder);

class TextType1FaceEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_folder.emplace();
        ASSERT_EQ(makeTextType1Face(m_folder->path()), "");
        m_config.emplace("FONTCONFIG_FILE", (m_folder->path() / "fonts.conf").string());
    }
    void TearDown() override {
        m_config.reset();
        m_folder.reset();
    }

private:
    std::optional<TempDir> m_folder;
    std::optional<ScopedEnv> m_config;
};

}  // namespace testing_support
