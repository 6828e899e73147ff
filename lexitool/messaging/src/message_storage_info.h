#pragma once
// The two per-user message caches of a product and its common folder.
//
// A cache folder is <base>/Veltrane/Messages/<source id>/<language code>/MessageCache<N>: the
// user's data folder for caches 1 and 2, the common data folder for the common folder (N = 1).
// The folders stay empty when the source id or language code is empty or is no plain folder
// name, and every path built from an empty folder is empty, so that nothing ever lands in (or is
// deleted from) the working folder.
#include <atomic>

#include "platform/base/types.h"
#include "stringex/WStringEx.h"
#include "stringex/WTokenReplacer.h"

class CMessageStorageInfo : public WTokenValueProvider {
public:
    static constexpr const char* kCacheNumberValue = "CacheNumber";

    CMessageStorageInfo();
    CMessageStorageInfo(const CMessageStorageInfo& other);
    CMessageStorageInfo& operator=(const CMessageStorageInfo& other);
    ~CMessageStorageInfo() override = default;

    bool GetTokenValue(const char* name, WStringEx& value) override;
    virtual WStringEx ExpandTemplate(const char* templ) const;

    bool Init(const char* product_key, const WTokenReplacer& core_replacer);
    void ReadCacheNumber();
    void ComputeFolders();

    int GetCacheNumber(bool current) const;
    void SelectCacheNumber(bool current);
    bool SaveCacheNumber(bool current) const;

    WStringEx GetCacheFolder(bool current) const;
    WStringEx GetCacheFile(bool current, const char* name) const;
    WStringEx GetCommonFile(const char* name) const;
    WStringEx GetPath(bool common, bool current, const char* name) const;
    WStringEx GetMessagesFolder(bool current) const;
    WStringEx GetWorkflowFolder(bool current) const;
    WStringEx GetCommonMessagesFolder() const;
    WStringEx GetCommonWorkflowFolder() const;
    WStringEx FindWorkflowFolder() const;

    const WStringEx& GetSourceID() const { return m_source_id; }
    const WStringEx& GetLangCode() const { return m_lang_code; }
    const WStringEx& GetProductKey() const { return m_product_key; }
    const WStringEx& GetCommonFolder() const { return m_common_folder; }

private:
    WStringEx m_source_id;
    WStringEx m_lang_code;
    WStringEx m_product_key;
    WStringEx m_cache_folder1;
    WStringEx m_cache_folder2;
    WStringEx m_common_folder;
    // Selected by the host thread and by the exchange thread when it commits a cache.
    std::atomic<int> m_cache_number = 2;
    WTokenReplacer m_replacer;
};
