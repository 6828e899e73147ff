#pragma once
// The messaging core interface, in slot order, and the product core's service interface that the
// windows, pages and engines use. Most operations name a product last; null or empty means the
// current product core. Buffer operations answer 0, or 27 when the buffer is too small (the size
// then tells the needed length); 19 means no product of that name.
#include <cstdint>

#include "platform/base/types.h"

class IQMX_UIBase;
class IWorkflowProvider;
class WTokenReplacer;
class CMessageStorageInfo;

inline constexpr std::int32_t kCoreBufferTooSmall = 27;
inline constexpr std::int32_t kCoreNoSuchProduct = 19;
inline constexpr std::int32_t kCoreNoMap = -1;

// The seven start values of a product, as the host hands them to the top object.
struct CoreStartValues {
    const char* product_folder = nullptr;
    const char* data_module_file = nullptr;
    const char* language_folder = nullptr;
    const char* ui_resource_file = nullptr;
    const char* base_key = nullptr;
    const char* data_file = nullptr;
    const char* product_name = nullptr;
};

class IQMXCore {
public:
    virtual std::int32_t Init(const CoreStartValues& values, IQMX_UIBase* ui) = 0;
    virtual std::int32_t ProcessTrigger(std::int32_t event, const char* product) = 0;
    virtual std::int32_t RunWizard(std::int32_t mode, const char* product) = 0;
    virtual std::int32_t ExpandTokens(char* buffer, DWORD* size, const char* product) = 0;
    virtual std::int32_t SetStatusKind(std::int32_t value, const char* product) = 0;
    virtual std::int32_t SetLanguage(const char* code) = 0;
    virtual std::int32_t SetHostValue(std::int32_t value, const char* product) = 0;
    virtual std::int32_t SetProductDisplayName(const char* text, const char* product) = 0;
    virtual std::int32_t TrackFeatureUsage(const char* feature) = 0;
    virtual bool GetPolicyValue(const char* name, char* buffer, DWORD* size) = 0;
    virtual bool SetPolicyValue(const char* name, const char* value, bool flag) = 0;
    virtual bool GetProductValue(const char* key, char* buffer, DWORD* size) = 0;
    // Ends the object (and what it owns); the pointer is invalid afterwards.
    virtual void Release(std::int32_t value) = 0;

protected:
    virtual ~IQMXCore() = default;
};

class IQMX_UIService : public IQMXCore {
public:
    virtual std::int32_t GetProductFolder(char* buffer, DWORD* size) = 0;
    virtual std::int32_t GetLangPath(char* buffer, DWORD* size) = 0;
    virtual std::int32_t GetBaseRegistry(char* buffer, DWORD* size) = 0;
    virtual DWORD GetLaunchNumber() = 0;
    virtual bool UpdateLaunches(bool reset) = 0;
    virtual bool SetServerDataValue(const char* name, const char* value) = 0;
    virtual void WriteLog(const char* text) = 0;
    virtual bool GetProductDisplayName(char* buffer, DWORD* size) = 0;
    virtual void LaunchJOVEXE(const char* element, std::int32_t length, const char* detail_file,
                              bool silent) = 0;
    virtual IWorkflowProvider* GetWorkflowProvider() = 0;
    virtual bool IsResourceCenterDue(std::int32_t mode) = 0;
    virtual std::uint32_t GetAppModeValue() = 0;
    virtual WTokenReplacer* GetTokenReplacer() = 0;
    virtual CMessageStorageInfo* GetStorageInfo() = 0;
};
