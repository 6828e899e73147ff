/*
 * Derives the start page's path from the interaction's language folder.
 */
#include "settings.h"

#include "interaction.h"

namespace launchpad {

std::filesystem::path CLPSettings::contentFolder() const {
    const auto language = m_interaction.languageFolder();
    return language.empty() ? std::filesystem::path() : language / "LaunchPadContent";
}

const std::filesystem::path& CLPSettings::GetStartPage() {
    // An empty result isn't kept, so the next call asks for the folder again.
    if (m_start_page.empty()) {
        const auto folder = contentFolder();
        if (!folder.empty()) m_start_page = folder / "index.htm";
    }
    return m_start_page;
}

}  // namespace launchpad
