#pragma once
// Where the start page is: the language folder's LaunchPadContent/index.htm.
#include <filesystem>
#include <string>

namespace launchpad {

class CSRFInteraction;

class CLPSettings {
public:
    explicit CLPSettings(const CSRFInteraction& interaction) : m_interaction(interaction) {}
    // Computed on the first call and kept; empty when the language folder is unknown.
    const std::filesystem::path& GetStartPage();
    // The folder of the start page and its files: the only documents the panel shows.
    std::filesystem::path contentFolder() const;

private:
    const CSRFInteraction& m_interaction;
    std::filesystem::path m_start_page;
};

}  // namespace launchpad
