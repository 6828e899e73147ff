#pragma once
// The chain behind IQMXCore: CQMXPrivilegeCore (what the message data object creates) is a
// WQMXCore, a facade that creates the user-interface object and the core map and forwards every
// operation; WQMXCoreMap forwards each operation to the product core its call names (or to the
// current one); the product core (WQMXCoreBase) does the work.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "messaging/core.h"
#include "messaging/msg_policy.h"
#include "messaging/token_sources.h"

class WQMXCoreBase;

class WQMXCoreMap : public IQMXCore {
public:
    // Product names in byte order; the cores are owned.
    using ProductTable = std::map<std::string, IQMXCore*>;

    // Null when memory runs out.
    static WQMXCoreMap* Create();

    std::int32_t Init(const CoreStartValues& values, IQMX_UIBase* ui) override;
    std::int32_t ProcessTrigger(std::int32_t event, const char* product) override;
    std::int32_t RunWizard(std::int32_t mode, const char* product) override;
    std::int32_t ExpandTokens(char* buffer, DWORD* size, const char* product) override;
    std::int32_t SetStatusKind(std::int32_t value, const char* product) override;
    std::int32_t SetLanguage(const char* code) override;
    std::int32_t SetHostValue(std::int32_t value, const char* product) override;
    std::int32_t SetProductDisplayName(const char* text, const char* product) override;
    std::int32_t TrackFeatureUsage(const char* feature) override;
    bool GetPolicyValue(const char* name, char* buffer, DWORD* size) override;
    bool SetPolicyValue(const char* name, const char* value, bool flag) override;
    bool GetProductValue(const char* key, char* buffer, DWORD* size) override;
    void Release(std::int32_t value) override;

    // The core of `product`; the current one for a null or empty name; null when none.
    IQMXCore* FindCore(const char* product) const;
    WQMXCoreBase* GetCurrentCore() const { return m_current; }
    ProductTable& GetProductTable() { return m_products; }

protected:
    WQMXCoreMap() = default;
    ~WQMXCoreMap() override = default;

private:
    ProductTable m_products;
    WQMXCoreBase* m_current = nullptr;
    std::vector<IQMXCore*> m_cores;  // creation order; the current core first
};

class WQMXCore : public IQMXCore {
public:
    WQMXCore() = default;
    WQMXCore(const WQMXCore&) = delete;
    WQMXCore& operator=(const WQMXCore&) = delete;

    std::int32_t Init(const CoreStartValues& values, IQMX_UIBase* ui) override;
    std::int32_t ProcessTrigger(std::int32_t event, const char* product) override;
    std::int32_t RunWizard(std::int32_t mode, const char* product) override;
    std::int32_t ExpandTokens(char* buffer, DWORD* size, const char* product) override;
    std::int32_t SetStatusKind(std::int32_t value, const char* product) override;
    std::int32_t SetLanguage(const char* code) override;
    std::int32_t SetHostValue(std::int32_t value, const char* product) override;
    std::int32_t SetProductDisplayName(const char* text, const char* product) override;
    std::int32_t TrackFeatureUsage(const char* feature) override;
    bool GetPolicyValue(const char* name, char* buffer, DWORD* size) override;
    bool SetPolicyValue(const char* name, const char* value, bool flag) override;
    bool GetProductValue(const char* key, char* buffer, DWORD* size) override;
    void Release(std::int32_t value) override;

    // Creates the user-interface object and the core map once; a second call does nothing.
    virtual bool Initialize(const CoreStartValues& values);

protected:
    ~WQMXCore() override = default;

    WQMXCoreMap* m_map = nullptr;  // owned
    IQMX_UIBase* m_ui = nullptr;   // released by the product core
};

class CQMXPrivilegeCore : public WQMXCore {
public:
    virtual bool InitializeCore(const CoreStartValues& values);

    WQMXCoreBase* GetCurrentCore() const;
    IQMX_UIBase* GetCurrentUI() const;
    WQMXCoreMap::ProductTable* GetProductTable() const;
    CMsgPolicyStore* GetPolicyFile() const;
    WOverideData* GetOverrideData() const;

protected:
    ~CQMXPrivilegeCore() override = default;

private:
    WQMXCoreMap* m_ready_map = nullptr;  // not owned; set once InitializeCore succeeded
};
