/*
 * Decides whether the download job of an update message may be offered, and starts the download
 * program from the message's detail file. The job is identified by the message's id together with
 * the product key, so the key has to be set before the questions are asked.
 */
#include "auto_update.h"

#include <algorithm>
#include <string>
#include <vector>

#include "jov_jobs.h"
#include "platform/base/data_folders.h"
#include "transport.h"

namespace VTRQMX {

namespace {

CJovJobInfo jobOf(const XmlNode& message, const WStringEx& product_key) {
    CJovJobInfo job;
    job.name = SelectNodeText(message, "@id");
    job.product_key = product_key;
    return job;
}

}  // namespace

bool CMsgAutoUpdate::IsJobCanceled(const XmlNode& message) const {
    const CJovJobInfo job = jobOf(message, m_product_key);
    return !job.name.IsEmpty() && job.IsCanceled();
}

// A message without an id is neither canceled nor due, so ShouldOfferUpdate turns it down here.
bool CMsgAutoUpdate::IsJobDue(const XmlNode& message) const {
    const CJovJobInfo job = jobOf(message, m_product_key);
    return !job.name.IsEmpty() && job.IsScheduleDue();
}

bool CMsgAutoUpdate::ShouldOfferUpdate(const XmlNode& message) const {
    return !message.isNull() && !IsJobCanceled(message) && IsJobDue(message);
}

void CMsgAutoUpdate::RunFromMessageFile(const char* local_path, bool silent) const {
    if (local_path == nullptr || m_core == nullptr) return;
    std::string relative = local_path;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const auto path = platform::resolveBeneath(m_messages_folder.c_str(), relative);
    if (!path) return;
    const std::string detail = path->string();
    char* section = nullptr;
    DWORD size = 0;
    if (!ReadFileSection(detail.c_str(), "<jov_params", "</jov_params>", &section, &size) ||
        size >= kMaxDetailFileBytes) {
        return;
    }
    // The first read supplied only the size. A section of 500 bytes gets a zeroed buffer of 501,
    // and the second read fills it with the extra byte counted in size.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
    section = buffer.data();
    size += 1;
    if (!ReadFileSection(detail.c_str(), "<jov_params", "</jov_params>", &section, &size)) return;
    m_core->LaunchJOVEXE(section, static_cast<std::int32_t>(size), detail.c_str(), silent);
}

}  // namespace VTRQMX
