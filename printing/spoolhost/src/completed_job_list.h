#pragma once
// CPrintStatusComletedJobList: the jobs that completed, kept in the registry so that the
// printing services' status window can show them afterwards (it reads and prunes the same
// list). Each entry is a subkey named by a fresh UUID; the list keeps the 20 newest by submit
// time. The key path and the value names are texts of the language libraries, which both
// programs must agree on.
#include <memory>
#include <string>
#include <vector>

#include "foundation/print_reg_key.h"
#include "platform/base/types.h"

namespace spoolhost {

struct CompletedListTexts {
    std::string key_path;        // text 32870: full path beginning with the root key's name
    std::string list_name;       // text 32871
    std::string app_code_value;  // text 32883
    std::string client_value;    // text 32884
    std::string document_value;  // text 32885
    std::string submit_value;    // text 32886
    std::string start_value;     // text 32887
    std::string copies_value;    // text 32888
};

struct CompletedJobEntry {
    std::string subkey;
    std::string document_name;
    DWORD app_code = 0;
    std::string client_text;
    double submit_time = 0;  // automation dates
    double start_time = 0;
    DWORD copies = 0;
};

inline constexpr std::size_t kCompletedJobsKept = 20;

class CPrintStatusComletedJobList {
public:
    // Opens (or creates) the list key and loads the entries.
    explicit CPrintStatusComletedJobList(CompletedListTexts texts);

    // Records a finished job when its settings enable the status history; trims in any case.
    void Add(bool historyEnabled, const std::string& documentName, DWORD appCode,
             const std::string& clientText, double submitTime, double startTime, DWORD copies);

    const std::vector<CompletedJobEntry>& entries() const { return m_entries; }
    bool keyOpen() const { return m_key != nullptr; }

private:
    void load();
    void trim();
    CompletedJobEntry defaults() const;
    void readEntry(foundation::CPrintRegKey& key, CompletedJobEntry& entry);

    CompletedListTexts m_texts;
    std::vector<CompletedJobEntry> m_entries;
    std::unique_ptr<foundation::CPrintRegKey> m_key;
};

}  // namespace spoolhost
