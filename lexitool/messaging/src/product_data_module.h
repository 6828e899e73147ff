#pragma once
// The product data module: a resource file beside the product that carries its messaging
// settings as an enciphered block (type "M", id 104) of typed records. It is read as data, never
// loaded as code.
//
// Block: a 44-byte header (product code in bytes 0..9), then records of an 18-byte header
// {u32 payload length, u16 type, 12 bytes of codes} and the payload. Type 2: 6-byte application
// mode entries {u16 index, u32 value}; type 4: 384-byte value entries {128-byte name, 256-byte
// value}, NUL-padded; types 0, 1, 3, 5 skipped; a type above 5 ends the scan.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/resources/raw_data.h"
#include "schedule.h"
#include "stringex/WStringEx.h"

inline constexpr const char* kModuleResourceType = "M";
inline constexpr std::uint32_t kModuleResourceId = 104;
inline constexpr std::size_t kModuleHeaderSize = 44;
inline constexpr std::size_t kModuleRecordHeaderSize = 18;
inline constexpr std::size_t kModuleValueEntrySize = 384;
inline constexpr std::size_t kModuleValueNameSize = 128;
inline constexpr std::size_t kAppModeEntrySize = 6;
inline constexpr int kAppModeCount = 4;

// The fixed text of the block cipher's key: a setting, the built-in text by default. The cipher
// only keeps the block from being read at a glance; it protects nothing.
void SetModuleCipherText(const char* text);
// Enciphers or deciphers (the same operation) a block with the key built from the fixed text and
// the module's lower-case file name.
std::vector<std::uint8_t> CipherModuleBlock(std::span<const std::uint8_t> block,
                                            const std::string& module_name);

class WQMXAppModeData {
public:
    virtual ~WQMXAppModeData() = default;
    std::uint16_t index = 0;
    std::uint32_t value = 0;
};

class WQMXAppModeDataIter : public WQMXDataIter {
public:
    WQMXAppModeDataIter();
    // Sets the entries that the blob's records name; true when it held at least one entry.
    virtual bool Load(Blob blob);
    std::uint32_t GetValue(int mode) const;

private:
    WQMXAppModeData m_entries[kAppModeCount];
};

namespace VTRQMX {

class CResourceFileHandler {
public:
    CResourceFileHandler() = default;
    virtual ~CResourceFileHandler() = default;
    CResourceFileHandler(const CResourceFileHandler&) = delete;
    CResourceFileHandler& operator=(const CResourceFileHandler&) = delete;

    bool SetModule(std::unique_ptr<platform::RawDataFile> module);
    bool FreeModule();

protected:
    std::unique_ptr<platform::RawDataFile> m_module;
};

class CNLRFileHandler : public CResourceFileHandler {
public:
    ~CNLRFileHandler() override { FreeModule(); }
    virtual bool Open(const char* path);
    void ParseHeader(std::span<const std::uint8_t> block);
    const WStringEx& GetModuleName() const { return m_module_name; }
    const WStringEx& GetProductCode() const { return m_product_code; }

protected:
    WStringEx m_module_name;
    WStringEx m_product_code;
};

class CQMXNLRFileHandler : public CNLRFileHandler {
public:
    virtual bool OpenEx(const char* path, const char* base_key);
    bool Load();
    virtual WStringEx GetValue(const char* name) const;
    virtual bool GetValueToBuffer(const char* name, char* buffer, DWORD* size) const;
    std::uint32_t GetAppModeValue(int mode) const { return m_app_modes.GetValue(mode); }
    // `registry_setting`: the "ResourceCenterRegistry" setting, empty for the base key.
    bool InitResourceCenterSchedule(const char* registry_setting);
    WQMXScheduleDataIter& GetResourceCenterSchedule() { return m_resource_center; }
    const std::map<std::string, WStringEx>& GetValues() const { return m_values; }

private:
    std::map<std::string, WStringEx> m_values;
    WQMXAppModeDataIter m_app_modes;
    WQMXScheduleDataIter m_resource_center;
    WStringEx m_base_key;
};

}  // namespace VTRQMX
