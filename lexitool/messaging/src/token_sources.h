#pragma once
// Two of the three token sources of a messaging core: the override values, asked first, and the
// token plug-ins, asked last (the core itself answers in between).
//
// Plug-ins are code by design: a plain file name (no "/", no "..") in the product folder, named
// by a "DllName..." value of the HKEY_LOCAL_MACHINE key <base key>\TokenPlugIns and exporting
//     extern "C" int GetTokenValue(const char* context, const char* name, char* buffer,
//                                  int32_t* size);
// The buffer is zero-filled and one byte larger than *size; a result above 0 means the plug-in
// knows the name. A plug-in finds its own libraries through its $ORIGIN run path.
#include <cstdint>
#include <vector>

#include "platform/base/library.h"
#include "platform/base/types.h"
#include "stringex/WStringEx.h"
#include "stringex/WTokenReplacer.h"

inline constexpr const char* kTokenPlugInsKey = "TokenPlugIns";
inline constexpr const char* kPlugInValuePrefix = "DllName";
inline constexpr std::int32_t kPlugInValueBytes = 260;

using PlugInTokenFunction = int (*)(const char* context, const char* name, char* buffer,
                                    std::int32_t* size);

class WOverideData : public WTokenValueProvider {
public:
    WOverideData() = default;
    WOverideData(const WOverideData& other) = default;
    // Copies every value; the enabled flag keeps this object's own.
    WOverideData& operator=(const WOverideData& other);
    ~WOverideData() override = default;

    bool GetTokenValue(const char* name, WStringEx& value) override;
    WStringEx GetCountryCode() const { return m_country_code; }
    WStringEx GetIPAddress() const { return m_ip_address; }
    WStringEx GetProductTitleOverride() const { return m_product_title; }

    // Nothing in the library fills the overrides; a host that does enables them.
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    void SetLangCode(const char* code) { m_lang_code = code; }
    void SetSourceID(const char* id) { m_source_id = id; }
    void SetProductTitle(const char* title) { m_product_title = title; }
    void SetLocation(const char* country, const char* ip) {
        m_country_code = country;
        m_ip_address = ip;
    }
    void SetTotalLaunchCount(std::int32_t count) { m_total_launch_count = count; }
    void SetProductFlag(bool flag) { m_product_flag = flag; }

private:
    bool m_enabled = false;
    WStringEx m_lang_code;
    WStringEx m_source_id;
    WStringEx m_product_title;
    WStringEx m_country_code;
    WStringEx m_ip_address;
    std::int32_t m_total_launch_count = -1;
    bool m_product_flag = true;
};

class CQMXPlugIn : public WTokenValueProvider {
public:
    CQMXPlugIn() = default;
    CQMXPlugIn(const CQMXPlugIn&) = delete;
    CQMXPlugIn& operator=(const CQMXPlugIn&) = delete;
    ~CQMXPlugIn() override;

    bool Setup(const char* base_key, const char* product_folder, const char* context);
    void LoadPlugIns();
    // Asks the plug-ins in registry order; the first positive answer is copied (at most
    // *size - 1 bytes, always terminated). Returns the last answer, 0 without plug-ins.
    int QueryPlugIns(const char* context, const char* name, char* buffer, std::int32_t* size);
    // Always true: a name no plug-in knows is the empty text.
    bool GetTokenValue(const char* name, WStringEx& value) override;

    std::size_t GetLoadedCount() const { return m_modules.size(); }

private:
    std::vector<platform::Library> m_modules;  // closed with the object, the last first
    WStringEx m_key;
    WStringEx m_folder;
    WStringEx m_context;
    bool m_loaded = false;
};
