/*
 * Builds, looks up and tears down the chain of cores. Initialize creates the user-interface object
 * and the map, and the map's Init creates the product core that receives that object. Calls then
 * pass from the facade to the map and on to a core. Release follows the same path, and the facade
 * and the map each delete themselves at its end.
 */
#include "core_chain.h"

#include <new>

#include "messaging/interfaces.h"
#include "product_core.h"
#include "ui_object.h"

// --- core map ----------------------------------------------------------------------------------

WQMXCoreMap* WQMXCoreMap::Create() { return new (std::nothrow) WQMXCoreMap(); }

// An unknown name gives null and does not fall back to the current core, so the forwarding base
// answers with its missing code. Only a null or empty name means the current core, which is itself
// null before Init.
IQMXCore* WQMXCoreMap::FindCore(const char* product) const {
    if (product == nullptr || *product == '\0') return m_current;
    if (m_products.empty()) return nullptr;
    const auto found = m_products.find(product);
    return found == m_products.end() ? nullptr : found->second;
}

std::int32_t WQMXCoreMap::Init(const CoreStartValues& values, IQMX_UIBase* ui) {
    auto* core = new (std::nothrow) WQMXCoreBase(this);
    if (core == nullptr) return 0;
    m_current = core;
    // Listed before its Init runs, so Release also reaches a core whose start failed.
    m_cores.push_back(core);
    return core->Init(values, ui);
}

std::int32_t WQMXCoreMap::SetLanguage(const char* code) {
    for (IQMXCore* core : m_cores) core->SetLanguage(code);
    for (auto& [name, core] : m_products) core->SetLanguage(code);
    return 0;
}

// Without a current core nothing is stored, not even in the product cores. Their own results are
// dropped.
bool WQMXCoreMap::SetPolicyValue(const char* name, const char* value, bool flag) {
    if (m_current == nullptr) return false;
    const bool result = m_current->SetPolicyValue(name, value, flag);
    for (auto& [product, core] : m_products) core->SetPolicyValue(name, value, flag);
    return result;
}

void WQMXCoreMap::Release(std::int32_t value) {
    for (auto& [name, core] : m_products) core->Release(value);
    m_products.clear();
    for (IQMXCore* core : m_cores) {
        // The current core is also in this list; skipping it keeps it from being released twice,
        // as it gets its turn last.
        if (core != m_current) core->Release(value);
    }
    m_cores.clear();
    if (m_current != nullptr) {
        m_current->Release(value);
        m_current = nullptr;
    }
    delete this;
}

// --- facade ------------------------------------------------------------------------------------

bool WQMXCore::Initialize(const CoreStartValues& values) {
    if (m_map != nullptr || m_ui != nullptr) return true;
    m_ui = new (std::nothrow) WQMXMFCUI();
    m_map = WQMXCoreMap::Create();
    if (m_map == nullptr || m_ui == nullptr) {
        if (m_ui != nullptr) {
            // A fresh object is given one reference so that Release has one to drop; its
            // destructor is protected, so it cannot be deleted here.
            m_ui->AddRef();
            m_ui->Release();
            m_ui = nullptr;
        }
        return false;
    }
    return m_map->Init(values, m_ui) != 0;
}

std::int32_t WQMXCore::Init(const CoreStartValues& values, IQMX_UIBase* ui) {
    return m_map ? m_map->Init(values, ui) : 0;
}

std::int32_t WQMXCore::SetLanguage(const char* code) {
    const std::int32_t result = m_map ? m_map->SetLanguage(code) : kCoreNoMap;
    // Runs after the cores have taken the language, and also when there is no map.
    if (m_ui != nullptr) {
        if (IMessageData* data = m_ui->GetWizardMessageData()) data->RefreshProductManifest();
    }
    return result;
}

void WQMXCore::Release(std::int32_t value) {
    if (m_map != nullptr) m_map->Release(value);
    m_map = nullptr;
    // Only forgotten here, because the product core has released it.
    m_ui = nullptr;
    delete this;
}

// --- privileged core ---------------------------------------------------------------------------

bool CQMXPrivilegeCore::InitializeCore(const CoreStartValues& values) {
    const bool result = Initialize(values);
    if (result && m_map != nullptr) m_ready_map = m_map;
    return result;
}

// Null until InitializeCore has succeeded; the accessors below that go through it pass that null
// on.
WQMXCoreBase* CQMXPrivilegeCore::GetCurrentCore() const {
    return m_ready_map ? m_ready_map->GetCurrentCore() : nullptr;
}

IQMX_UIBase* CQMXPrivilegeCore::GetCurrentUI() const {
    WQMXCoreBase* core = GetCurrentCore();
    return core ? core->GetUIService() : nullptr;
}

WQMXCoreMap::ProductTable* CQMXPrivilegeCore::GetProductTable() const {
    return m_ready_map ? &m_ready_map->GetProductTable() : nullptr;
}

CMsgPolicyStore* CQMXPrivilegeCore::GetPolicyFile() const {
    WQMXCoreBase* core = GetCurrentCore();
    return core ? &core->GetPolicyFile() : nullptr;
}

WOverideData* CQMXPrivilegeCore::GetOverrideData() const {
    WQMXCoreBase* core = GetCurrentCore();
    return core ? &core->GetOverrideData() : nullptr;
}
