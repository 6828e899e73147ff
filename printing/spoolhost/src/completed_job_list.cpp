/*
 * Keeps a history of finished jobs twice over, as entries in memory and as registry subkeys.
 * Construction opens the list key and loads its subkeys; Add writes a new subkey and appends the
 * matching entry; both then trim the surplus from the two places together. If the list key could
 * not be opened, m_key stays null, nothing is loaded or recorded, and the list stays empty.
 */
#include "completed_job_list.h"

#include <algorithm>

#include "platform/base/uuid.h"
#include "platform/registry/registry.h"
#include "printing/byte_fields.h"
#include "printing/job_time.h"
#include "printing/queue_records.h"

namespace spoolhost {

using namespace printing;

CPrintStatusComletedJobList::CPrintStatusComletedJobList(CompletedListTexts texts)
    : m_texts(std::move(texts)) {
    foundation::CPrintRegKey parent(m_texts.key_path.c_str(), foundation::kDefaultKeyAccess);
    std::unique_ptr<foundation::CPrintRegKey> list;
    // m_key is set only when the subkey has a real handle, so load and Add need to test just the
    // pointer before they use it. load comes last because it reads both m_key and m_texts.
    if (parent.handle() != nullptr && parent.CreateSubKey(m_texts.list_name.c_str(), &list) == 0 &&
        list && list->handle() != nullptr)
        m_key = std::move(list);
    load();
}

// These values stand for whatever a subkey lacks. An entry without a readable submit time takes
// the moment of loading, so trim ranks it among the newest; if the clock gives no date, 0.0 ranks
// it among the oldest.
CompletedJobEntry CPrintStatusComletedJobList::defaults() const {
    CompletedJobEntry entry;
    entry.app_code = applicationCode("SR9");
    const double now = automationDate(localTimeNow()).value_or(0.0);
    entry.submit_time = now;
    entry.start_time = now;
    return entry;
}

void CPrintStatusComletedJobList::load() {
    if (!m_key) return;
    // An entry that cannot be enumerated is passed over and the ones after it still load. The
    // key's count of subkeys bounds the walk, so that a key that fails every call cannot keep it
    // going.
    DWORD count = 0;
    if (RegQueryInfoKeyA(m_key->handle(), nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    // The walk deletes nothing and leaves pruning to trim, because removing a subkey would shift
    // the indexes of those after it.
    for (DWORD index = 0; index < count; ++index) {
        char name[256] = {};
        // The call overwrites length with the size of the name it found, so it is set again on
        // each pass. The buffer holds the longest key name, 255 characters, and its terminator.
        DWORD length = sizeof name;
        const LONG result = RegEnumKeyExA(m_key->handle(), index, name, &length, nullptr, nullptr,
                                          nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS) continue;
        std::unique_ptr<foundation::CPrintRegKey> subkey;
        if (m_key->OpenSubKey(name, &subkey) != 0 || !subkey) continue;
        CompletedJobEntry entry = defaults();
        entry.subkey = name;
        readEntry(*subkey, entry);
        m_entries.push_back(std::move(entry));
    }
    trim();
}

// Another program writes these values too: one of the wrong type or size keeps the default.
void CPrintStatusComletedJobList::readEntry(foundation::CPrintRegKey& key,
                                            CompletedJobEntry& entry) {
    auto readString = [&](const std::string& name, std::string& out) {
        DWORD type = 0;
        // The type is asked for first, so a value of another type never reaches GetString and out
        // keeps its default.
        if (key.QueryValue(name.c_str(), &type, nullptr, nullptr, nullptr, TRUE) != 0 ||
            type != REG_SZ)
            return;
        key.GetString(name.c_str(), out);
    };
    auto readDate = [&](const std::string& name, double& out) {
        BYTE bytes[8];
        DWORD size = sizeof bytes;
        if (key.GetBinary(name.c_str(), bytes, &size) && size == sizeof bytes)
            out = loadLeDouble(bytes);
    };
    readString(m_texts.document_value, entry.document_name);
    readString(m_texts.client_value, entry.client_text);
    key.GetDWORD(m_texts.app_code_value.c_str(), &entry.app_code);
    readDate(m_texts.submit_value, entry.submit_time);
    readDate(m_texts.start_value, entry.start_time);
    key.GetDWORD(m_texts.copies_value.c_str(), &entry.copies);
}

void CPrintStatusComletedJobList::Add(bool historyEnabled, const std::string& documentName,
                                      DWORD appCode, const std::string& clientText,
                                      double submitTime, double startTime, DWORD copies) {
    if (historyEnabled && m_key) {
        CompletedJobEntry entry;
        entry.subkey = platform::newUuidString();
        std::unique_ptr<foundation::CPrintRegKey> subkey;
        // The entry joins m_entries only after its subkey exists, so an entry in memory has a
        // subkey name that trim can delete.
        if (m_key->CreateSubKey(entry.subkey.c_str(), &subkey) == 0 && subkey &&
            subkey->handle() != nullptr) {
            entry.document_name = documentName;
            entry.app_code = appCode;
            entry.client_text = clientText;
            entry.submit_time = submitTime;
            entry.start_time = startTime;
            entry.copies = copies;
            BYTE submit[8];
            BYTE start[8];
            storeLeDouble(submit, submitTime);
            storeLeDouble(start, startTime);
            subkey->SetString(m_texts.document_value.c_str(), documentName.c_str());
            subkey->SetString(m_texts.client_value.c_str(), clientText.c_str());
            subkey->SetDWORD(m_texts.app_code_value.c_str(), appCode);
            subkey->SetBinary(m_texts.submit_value.c_str(), submit, sizeof submit);
            subkey->SetBinary(m_texts.start_value.c_str(), start, sizeof start);
            subkey->SetDWORD(m_texts.copies_value.c_str(), copies);
            m_entries.push_back(std::move(entry));
        }
    }
    trim();
}

void CPrintStatusComletedJobList::trim() {
    // With 22 entries loaded, two passes leave 20. A job just added goes at once if its submit
    // time is older than the other 20.
    while (m_entries.size() > kCompletedJobsKept) {
        // min_element keeps the first of equal times, in list order.
        const auto oldest = std::min_element(
            m_entries.begin(), m_entries.end(),
            [](const auto& a, const auto& b) { return a.submit_time < b.submit_time; });
        // The subkey goes first, since erase destroys the name it is found by. The erase does not
        // depend on the deletion's result, so the loop ends even if the registry refuses.
        if (m_key) m_key->DeleteKey(oldest->subkey.c_str());
        m_entries.erase(oldest);
    }
}

}  // namespace spoolhost
