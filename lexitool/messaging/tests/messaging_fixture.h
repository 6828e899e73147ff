#pragma once
// A private world for one test: data and runtime folders in a fresh temporary folder and an empty
// registry in memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry/store_control.h"
#include "platform/resources/raw_data.h"
#include "product_data_module.h"
#include "testing/byte_builder.h"
#include "testing/temp_dir.h"

namespace messaging_test {

class MessagingFixture : public ::testing::Test {
protected:
    MessagingFixture()
        : m_data("FLARION_DATA_DIR", (m_dir.path() / "data").string()),
          m_runtime("FLARION_RUNTIME_DIR", (m_dir.path() / "run").string()) {
        platform::registry::useMemoryStore();
    }
    ~MessagingFixture() override { platform::registry::resetStore(); }

    const std::filesystem::path& dir() const { return m_dir.path(); }

    static std::string readAll(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void writeAll(const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }

    // A product data module "Writer.NLR" in `folder` with the product code "WRT2026" and, when
    // given, one value.
    static void writeProductModule(const std::filesystem::path& folder,
                                   const std::string& name = "", const std::string& value = "") {
        std::filesystem::create_directories(folder);
        testing_support::ByteBuilder block;
        block.text("WRT2026").fill(44 - 7);
        if (!name.empty()) {
            block.u32(384).u16(4).text("ABCDEFGHIJKL");
            block.text(name).fill(128 - name.size()).text(value).fill(256 - value.size());
        }
        const auto bytes =
            platform::writeRawDataFile({{"M", 104, CipherModuleBlock(block.data(), "writer.nlr")}});
        writeAll(folder / "Writer.NLR", std::string(bytes.begin(), bytes.end()));
    }

private:
    testing_support::TempDir m_dir;
    testing_support::ScopedEnv m_data;
    testing_support::ScopedEnv m_runtime;
};

}  // namespace messaging_test
