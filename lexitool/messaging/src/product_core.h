#pragma once
// The product core: one per product. It owns the product's folders, language, registry
// locations, product data module, token sources and replacer, message cache information, policy
// file and workflow provider, and holds one reference of the user-interface object.
//
// Token chain: replacer -> override values -> this core -> plug-ins. The core answers
// "ProductTitle", "LC", "SVRCKS", "LangPath", "LangCode", "SourceID", "IsProduct", "Version" and
// "TotalLaunchCount" (any letter case).
//
// Downloaded update offers start the download program only when their parameters carry a valid
// Ed25519 signature: the detail file's path + ".sig" holds 64 raw bytes over the exact
// "<jov_params ...</jov_params>" text of the detail file, checked against the PEM public key file
// named by the HKEY_LOCAL_MACHINE value "UpdatePublicKey" of the base key.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "message_storage_info.h"
#include "messaging/core.h"
#include "msg_policy.h"
#include "platform/com/com_ptr.h"
#include "product_data_module.h"
#include "token_sources.h"
#include "workflow.h"

inline constexpr const char* kUpdatePublicKeyValue = "UpdatePublicKey";

class WQMXCoreBase : public IQMX_UIService, public WTokenValueProvider {
public:
    // Named settings; a non-empty text replaces a getter's default.
    using Settings = std::map<std::string, std::string>;

    explicit WQMXCoreBase(IQMXCore* owner);
    WQMXCoreBase(const WQMXCoreBase&) = delete;
    WQMXCoreBase& operator=(const WQMXCoreBase&) = delete;
    ~WQMXCoreBase() override;

    // IQMXCore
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

    // IQMX_UIService
    std::int32_t GetProductFolder(char* buffer, DWORD* size) override;
    std::int32_t GetLangPath(char* buffer, DWORD* size) override;
    std::int32_t GetBaseRegistry(char* buffer, DWORD* size) override;
    DWORD GetLaunchNumber() override;
    bool UpdateLaunches(bool reset) override;
    bool SetServerDataValue(const char* name, const char* value) override;
    void WriteLog(const char* text) override;
    bool GetProductDisplayName(char* buffer, DWORD* size) override;
    void LaunchJOVEXE(const char* element, std::int32_t length, const char* detail_file,
                      bool silent) override;
    IWorkflowProvider* GetWorkflowProvider() override { return m_workflow.get(); }
    bool IsResourceCenterDue(std::int32_t mode) override;
    std::uint32_t GetAppModeValue() override;
    WTokenReplacer* GetTokenReplacer() override { return &m_replacer; }
    CMessageStorageInfo* GetStorageInfo() override { return &m_storage; }

    // WTokenValueProvider
    bool GetTokenValue(const char* name, WStringEx& value) override;

    void SetSettings(const Settings* settings) { m_settings = settings; }
    WStringEx GetSetting(const char* name, const char* default_value) const;
    WOverideData& GetOverrideData() { return m_overrides; }
    IQMX_UIBase* GetUIService() const { return m_ui.get(); }
    CMsgPolicyStore& GetPolicyFile() { return m_policy; }
    VTRQMX::CQMXNLRFileHandler& GetProductDataModule() { return m_module; }
    const WStringEx& GetLangCode() const { return m_lang_code; }
    std::uint32_t GetTotalLaunchCount() const { return m_total_launch_count; }

private:
    void setFolders(const char* product_folder, const char* ui_resource_file);
    bool reload();
    bool setUpPolicyFolders();
    void setUpStorage();
    // The detail file's parameter text when it carries a valid signature; logs why not.
    std::optional<std::string> signedParameters(const char* detail_file);

    IQMXCore* m_owner;
    platform::com::ComPtr<IQMX_UIBase> m_ui;
    WStringEx m_product_folder;
    WStringEx m_lang_folder;
    WStringEx m_lang_code{"EN"};
    WStringEx m_base_key;
    VTRQMX::CQMXNLRFileHandler m_module;
    CQMXPlugIn m_plugins;
    WOverideData m_overrides;
    CMessageStorageInfo m_storage;
    WTokenReplacer m_replacer;
    CMsgPolicyStore m_policy;
    std::unique_ptr<IWorkflowProvider> m_workflow;
    const Settings* m_settings = nullptr;
    WStringEx m_display_name;
    std::int32_t m_host_value = 0;
    std::int32_t m_status_kind = 0;
    std::uint32_t m_total_launch_count = 0;
};
