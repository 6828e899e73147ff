#pragma once
// Usage tracking in the registry, reported to the message server in request parts.
//
// Message ids, sources, types and feature names become registry key names and request text:
// a tracker refuses any that is empty, longer than kMaxTrackingNameBytes, or holds "\", a
// control character or "]]>". Values placed in attributes are escaped.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "stringex/WStringEx.h"

inline constexpr std::size_t kMaxTrackingNameBytes = 255;

bool IsValidTrackingName(const char* name);
// `text` with &, <, >, " and ' as character references, for an attribute value.
std::string EscapeXmlAttribute(const std::string& text);

class WTracker {
public:
    WTracker() = default;
    virtual ~WTracker() = default;
    WTracker(const WTracker&) = delete;
    WTracker& operator=(const WTracker&) = delete;

    virtual void SetRootKey(const char* root) { m_root_key = root; }
    virtual void Destroy() {}
    virtual WStringEx BuildRequestPart() = 0;
    // "ok" in any letter case resets what was reported; true.
    virtual bool OnResponseStatus(const char* status);
    virtual void Reset() = 0;

    const WStringEx& GetRootKey() const { return m_root_key; }

protected:
    WStringEx m_root_key;
};

namespace VTRQMX {

class CMsgTrackingSource {
public:
    virtual ~CMsgTrackingSource() = default;
    std::string name;
    std::map<std::string, std::uint32_t> counts;  // event type -> count not yet reported
};

class CMsgTrackingInfo {
public:
    virtual ~CMsgTrackingInfo() = default;
    WStringEx first_timestamp;
    WStringEx second_text;
    std::map<std::string, std::string> custom_data;
    std::vector<std::unique_ptr<CMsgTrackingSource>> sources;
};

class WMsgTracker : public WTracker {
public:
    static constexpr std::uint32_t kLayoutVersion = 2;

    void SetRootKey(const char* root) override;
    WStringEx BuildRequestPart() override;
    void Reset() override;
    virtual void TrackMessage(const char* id, const char* source, const char* type);
    virtual bool IsMessageTracked(const char* id, const char* source, const char* type);
    virtual void SetCustomData(const char* id, const char* name, const char* value);
    virtual void SetDoNotDisplay(const char* id);
    bool IsDoNotDisplay(const char* id) const;

    WStringEx BuildKey(const char* id, const char* source = nullptr,
                       const char* type = nullptr) const;
    bool LoadAll();
    std::vector<std::unique_ptr<CMsgTrackingSource>> LoadSources(const char* id) const;

private:
    std::map<std::string, std::unique_ptr<CMsgTrackingInfo>> m_records;
};

}  // namespace VTRQMX

class WFeatureTracker : public WTracker {
public:
    WStringEx BuildRequestPart() override;
    // Subtracts from each feature what the last request part reported (never below 0): uses
    // counted after the part was built are kept for the next report.
    void Reset() override;
    virtual void TrackFeature(const char* feature);

private:
    std::map<std::string, std::uint32_t> m_reported;
};
