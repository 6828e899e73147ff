#pragma once
// The message policy: the user's and the server's choices about communication, kept in three
// "Message.policy" files (the product's, the machine's and the user's) and merged per name.
//
// The store is shared by the host's thread (policy questions, the opt-in dialog, the product
// manifest) and the retrieval thread (the exchange's questions and the server's policy answer):
// every operation holds the store's own lock for its whole run.
#include <mutex>
#include <optional>

#include "platform/base/types.h"
#include "stringex/WStringEx.h"
#include "xml_functions.h"

inline constexpr const char* kPolicyFileName = "Message.policy";
inline constexpr const char* kEmptyPolicyText =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><policylist version=\"1\"></policylist>";

class CMsgPolicyStore {
public:
    enum Target { kNoTarget = 0, kMachine = 1, kUser = 2 };

    void SetProductFolder(const char* folder);
    void SetMachineFolder(const char* folder);
    void SetUserFolder(const char* folder);
    bool LoadAll();
    void LoadManifest(const char* text);
    bool GetValue(const char* name, char* buffer, DWORD* size) const;
    bool SetValue(const char* name, const char* value, bool machine);
    bool WriteValue(const char* name, const char* value, const char* when, int target);
    bool IsReady() const;
    void SetCreateFolder(bool create);

    // The merged view of one name: user and machine by timestamp (user first on a tie), then the
    // product's.
    XmlDocument Merge(const char* name) const;

private:
    XmlDocument merge(const char* name) const;
    bool whenHolds(const XmlNode& policy) const;

    WStringEx m_product_file;
    WStringEx m_machine_file;
    WStringEx m_user_file;
    std::optional<XmlDocument> m_manifest;
    std::optional<XmlDocument> m_product;
    std::optional<XmlDocument> m_machine;
    std::optional<XmlDocument> m_user;
    bool m_ready = false;
    bool m_create_folder = true;
    mutable std::mutex m_lock;
};

namespace VTRQMX {

class CMsgPolicy {
public:
    static constexpr DWORD kValueBufferBytes = 260;

    explicit CMsgPolicy(CMsgPolicyStore* store) : m_store(store) {}
    virtual ~CMsgPolicy() = default;

    virtual bool GetValue(const char* name, char* buffer, DWORD* size);
    virtual bool SetValue(const char* name, const char* value, bool machine);
    bool IsCommunicationAllowed();
    bool IsRequestTypeEnabled(const char* name);
    bool ApplyPolicyResponse(const char* text);

private:
    CMsgPolicyStore* m_store;  // not owned; may be null
};

}  // namespace VTRQMX
