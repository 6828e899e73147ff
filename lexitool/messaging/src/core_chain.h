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
#include "msg_policy.h"
#include "token_sources.h"

class WQMXCoreBase;

// A core that hands each operation on to the core its call names: target(product) (the product
// name is ignored by operations that take none), or answers `missing` (false, 0 for ExpandTokens)
// when there is none.
class ForwardingCore : public IQMXCore {
public:
    std::int32_t ProcessTrigger(std::int32_t event, const char* product) override {
        return forward(product,
                       [&](IQMXCore& core) { return core.ProcessTrigger(event, product); });
    }
    std::int32_t RunWizard(std::int32_t mode, const char* product) override {
        return forward(product, [&](IQMXCore& core) { return core.RunWizard(mode, product); });
    }
    std::int32_t ExpandTokens(char* buffer, DWORD* size, const char* product) override {
        IQMXCore* core = target(product);
        return core ? core->ExpandTokens(buffer, size, product) : 0;
    }
    std::int32_t SetStatusKind(std::int32_t value, const char* product) override {
        return forward(product, [&](IQMXCore& core) { return core.SetStatusKind(value, product); });
    }
    std::int32_t SetHostValue(std::int32_t value, const char* product) override {
        return forward(product, [&](IQMXCore& core) { return core.SetHostValue(value, product); });
    }
    std::int32_t SetProductDisplayName(const char* text, const char* product) override {
        return forward(product,
                       [&](IQMXCore& core) { return core.SetProductDisplayName(text, product); });
    }
    std::int32_t TrackFeatureUsage(const char* feature) override {
        return forward(nullptr, [&](IQMXCore& core) { return core.TrackFeatureUsage(feature); });
    }
    bool GetPolicyValue(const char* name, char* buffer, DWORD* size) override {
        IQMXCore* core = target(nullptr);
        return core && core->GetPolicyValue(name, buffer, size);
    }
    bool SetPolicyValue(const char* name, const char* value, bool flag) override {
        IQMXCore* core = target(nullptr);
        return core && core->SetPolicyValue(name, value, flag);
    }
    bool GetProductValue(const char* key, char* buffer, DWORD* size) override {
        IQMXCore* core = target(nullptr);
        return core && core->GetProductValue(key, buffer, size);
    }

protected:
    explicit ForwardingCore(std::int32_t missing) : m_missing(missing) {}
    ~ForwardingCore() override = default;

    virtual IQMXCore* target(const char* product) const = 0;

private:
    template <typename Call>
    std::int32_t forward(const char* product, Call call) {
        IQMXCore* core = target(product);
        return core ? call(*core) : m_missing;
    }

    std::int32_t m_missing;
};

class WQMXCoreMap : public ForwardingCore {
public:
    // Product names in byte order; the cores are owned.
    using ProductTable = std::map<std::string, IQMXCore*>;

    // Null when memory runs out.
    static WQMXCoreMap* Create();

    std::int32_t Init(const CoreStartValues& values, IQMX_UIBase* ui) override;
    // Every core takes the language, and every core the policy value (the current one answers).
    std::int32_t SetLanguage(const char* code) override;
    bool SetPolicyValue(const char* name, const char* value, bool flag) override;
    void Release(std::int32_t value) override;

    // The core of `product`; the current one for a null or empty name; null when none.
    IQMXCore* FindCore(const char* product) const;
    WQMXCoreBase* GetCurrentCore() const { return m_current; }
    ProductTable& GetProductTable() { return m_products; }

protected:
    WQMXCoreMap() : ForwardingCore(kCoreNoSuchProduct) {}
    ~WQMXCoreMap() override = default;
    IQMXCore* target(const char* product) const override { return FindCore(product); }

private:
    ProductTable m_products;
    WQMXCoreBase* m_current = nullptr;
    std::vector<IQMXCore*> m_cores;  // creation order; the current core first
};

class WQMXCore : public ForwardingCore {
public:
    WQMXCore() : ForwardingCore(kCoreNoMap) {}
    WQMXCore(const WQMXCore&) = delete;
    WQMXCore& operator=(const WQMXCore&) = delete;

    std::int32_t Init(const CoreStartValues& values, IQMX_UIBase* ui) override;
    // The map's answer; the wizard's message data object then reloads the product manifest.
    std::int32_t SetLanguage(const char* code) override;
    void Release(std::int32_t value) override;

    // Creates the user-interface object and the core map once; a second call does nothing.
    virtual bool Initialize(const CoreStartValues& values);

protected:
    ~WQMXCore() override = default;
    IQMXCore* target(const char*) const override { return m_map; }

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
