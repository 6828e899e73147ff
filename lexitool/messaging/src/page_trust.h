#pragma once
// Which documents a messaging window listens to. Page commands and window.external are honoured
// only from a document the library opened itself (the window's page, a step or Browse address it
// navigated to) or from a local file beneath the product's language folder or the cache folders.
// Pages reached through links or redirects and frames a page loaded on its own are not trusted:
// their command navigations are cancelled and logged, and window.external answers them neutrally.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VTRQMX {

class CPageTrust {
public:
    // An address the library navigates to itself.
    void AddOpenedURL(std::string_view url);
    // A folder whose files pages may be (language folder, cache folders).
    void AddLocalFolder(const std::filesystem::path& folder);

    bool IsTrusted(std::string_view document_url) const;

    // The local file a file:// address or absolute path names, when it lies beneath one of the
    // local folders (symbolic links leaving it refused). Only the "file://" prefix compares
    // without case: the path keeps its own.
    std::optional<std::filesystem::path> LocalFileBeneath(std::string_view url) const;

private:
    std::vector<std::string> m_opened;
    std::vector<std::filesystem::path> m_folders;
};

}  // namespace VTRQMX
