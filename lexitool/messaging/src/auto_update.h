#pragma once
// Acting on an update message: whether its download job may be offered now, and starting the
// download program from the parameter element of the message's detail file. The detail file's
// path comes from the server, so it is resolved beneath the messages folder.
#include "messaging/core.h"
#include "stringex/WStringEx.h"
#include "xml_functions.h"

namespace VTRQMX {

class CMsgAutoUpdate {
public:
    virtual ~CMsgAutoUpdate() = default;

    void SetCore(IQMX_UIService* core) { m_core = core; }
    void SetProductKey(const char* key) { m_product_key = key; }
    void SetMessagesFolder(const char* folder) { m_messages_folder = folder; }

    bool ShouldOfferUpdate(const XmlNode& message) const;
    bool IsJobCanceled(const XmlNode& message) const;
    bool IsJobDue(const XmlNode& message) const;
    void RunFromMessageFile(const char* local_path, bool silent) const;

private:
    IQMX_UIService* m_core = nullptr;  // not owned
    WStringEx m_product_key;
    WStringEx m_messages_folder;
};

}  // namespace VTRQMX
