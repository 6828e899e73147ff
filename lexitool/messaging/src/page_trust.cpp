/*
 * Decides whether a document may be listened to by comparing its address with the recorded ones
 * and, failing that, by locating its file beneath a recorded folder. The Add methods must fill the
 * lists first; with both empty no document passes. Addresses go through comparable when stored and
 * when checked, so both sides have the same form.
 */
#include "page_trust.h"

#include <algorithm>

#include "platform/base/data_folders.h"
#include "platform/base/text.h"
#include "platform/html/browser.h"

namespace VTRQMX {

namespace {

// Addresses compare without their fragment; file addresses by the file they name.
std::string comparable(std::string_view url) {
    url = url.substr(0, url.find('#'));
    const std::string path = platform::html::localPath(url);
    if (!path.empty()) return "file://" + std::filesystem::path(path).lexically_normal().string();
    return std::string(url);
}

}  // namespace

void CPageTrust::AddOpenedURL(std::string_view url) {
    if (!url.empty()) m_opened.push_back(comparable(url));
}

void CPageTrust::AddLocalFolder(const std::filesystem::path& folder) {
    if (folder.is_absolute()) m_folders.push_back(folder.lexically_normal());
}

bool CPageTrust::IsTrusted(std::string_view document_url) const {
    if (document_url.empty()) return false;
    const std::string url = comparable(document_url);
    if (std::find(m_opened.begin(), m_opened.end(), url) != m_opened.end()) return true;
    return LocalFileBeneath(document_url).has_value();
}

std::optional<std::filesystem::path> CPageTrust::LocalFileBeneath(std::string_view url) const {
    url = url.substr(0, url.find('#'));
    const std::string local = platform::html::localPath(url);
    if (local.empty()) return std::nullopt;
    const std::filesystem::path path = std::filesystem::path(local).lexically_normal();
    for (const auto& folder : m_folders) {
        const auto relative = path.lexically_relative(folder);
        // Against the folder "/opt/lang", "/opt/lang/en/a.htm" gives "en/a.htm" and goes on;
        // "/opt/x" gives "../x" and is passed over, as is the folder itself.
        if (relative.empty() || *relative.begin() == ".." || relative == ".") continue;
        auto resolved = platform::resolveBeneath(folder, relative.generic_string());
        // A folder that fails this check does not end the search, since a later one may still hold
        // the file.
        if (resolved) return *resolved;
    }
    return std::nullopt;
}

}  // namespace VTRQMX
