/*
 * Counts feature uses in the current user's registry and reports them as an XML request part. Each
 * use raises a pending count and a running total. BuildRequestPart reads the pending counts and
 * remembers in m_reported what it put in the request; Reset later takes just those amounts off, so
 * it belongs after a BuildRequestPart whose request has been dealt with. The totals are never
 * lowered here.
 */
#include <cstring>

#include "platform/base/byte_io.h"
#include "system_functions.h"
#include "trackers.h"

namespace {

constexpr DWORD kFeatureNameBytes = 2048;

WStringEx usageKey(const WStringEx& root) { return JoinRegistryKey(root.c_str(), "featureusg"); }

}  // namespace

void WFeatureTracker::TrackFeature(const char* feature) {
    if (!IsValidTrackingName(feature)) return;
    const WStringEx key = usageKey(m_root_key);
    const WStringEx totals = JoinRegistryKey(key.c_str(), "Totals");
    DWORD count = 0;
    RegReadDwordValue(HKEY_CURRENT_USER, key.c_str(), feature, &count);
    RegWriteDwordValue(HKEY_CURRENT_USER, key.c_str(), feature, count + 1);
    DWORD total = 0;
    RegReadDwordValue(HKEY_CURRENT_USER, totals.c_str(), feature, &total);
    RegWriteDwordValue(HKEY_CURRENT_USER, totals.c_str(), feature, total + 1);
}

WStringEx WFeatureTracker::BuildRequestPart() {
    // Cleared before the key is opened, so that a failed build leaves nothing for a later Reset to
    // subtract.
    m_reported.clear();
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, usageKey(m_root_key).c_str(), 0, KEY_READ, &opened) !=
        ERROR_SUCCESS) {
        return WStringEx();
    }
    const platform::registry::UniqueKey key(opened);
    std::string lines;
    for (DWORD index = 0;; ++index) {
        char name[kFeatureNameBytes] = {};
        BYTE data[10] = {};
        // One byte less than the buffer, which keeps room for the terminating null.
        DWORD name_size = kFeatureNameBytes - 1;
        DWORD data_size = sizeof data;
        DWORD type = 0;
        if (RegEnumValueA(opened, index, name, &name_size, nullptr, &type, data, &data_size) !=
            ERROR_SUCCESS) {
            break;
        }
        // Names are checked again on reading, because the key can hold values that TrackFeature
        // did not write.
        if (type != REG_DWORD || data_size != 4 || !IsValidTrackingName(name)) continue;
        const DWORD count = platform::u32At(data, 0);
        if (count == 0) continue;
        m_reported[name] = count;
        lines += "<feature_usage id=\"" + EscapeXmlAttribute(name) + "\" usagecount=\"" +
                 std::to_string(count) + "\" />\n";
    }
    if (lines.empty()) return WStringEx();
    const std::string part =
        "<request version=\"1\" type=\"feature_usage_track\">\n<feature_usage_list>\n" + lines +
        "</feature_usage_list>\n</request>\n";
    return WStringEx(part.c_str());
}

void WFeatureTracker::Reset() {
    const WStringEx key = usageKey(m_root_key);
    for (const auto& [name, sent] : m_reported) {
        DWORD count = 0;
        if (!RegReadDwordValue(HKEY_CURRENT_USER, key.c_str(), name.c_str(), &count)) continue;
        // Uses counted since the request was built stay pending: with 5 sent and 7 stored now, 2
        // remain. A stored count at or below the sent one becomes 0 instead of wrapping round.
        RegWriteDwordValue(HKEY_CURRENT_USER, key.c_str(), name.c_str(),
                           count > sent ? count - sent : 0);
    }
    m_reported.clear();
}
