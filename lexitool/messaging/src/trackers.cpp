/*
 * Keeps usage counters, timestamps and custom values for messages under HKEY_CURRENT_USER and
 * turns them into a message_tracking request part. Tracking calls write straight to the registry,
 * while m_records is a snapshot that LoadAll fills. BuildRequestPart takes the snapshot, and an
 * "ok" answer makes OnResponseStatus call Reset, which takes the snapshot's counts back out of the
 * registry, so events counted in between stay for the next report. Reset has nothing to work on
 * without an earlier LoadAll, and SetRootKey must come first because the key paths start at
 * m_root_key.
 */
#include "trackers.h"

#include <cstring>

#include "platform/base/wall_clock.h"
#include "system_functions.h"

namespace {

constexpr DWORD kNameBytes = 260;

// Subkey names of a key in index order; empty when it does not open.
std::vector<std::string> subkeysOf(const WStringEx& key_path) {
    std::vector<std::string> names;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key_path.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return names;
    }
    const platform::registry::UniqueKey key(opened);
    // The index grows until the call returns anything but success, which is also how the normal
    // end of the list shows.
    for (DWORD index = 0;; ++index) {
        char name[kNameBytes] = {};
        DWORD size = kNameBytes - 1;
        if (RegEnumKeyExA(key.get(), index, name, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        // On success, size has become the name's length without its terminator, so the string is
        // built from exactly that many bytes.
        names.emplace_back(name, size);
    }
    return names;
}

// Starts from 0, so a counter that has not been written yet reads as 0 and the first increment
// stores 1.
DWORD readDword(const WStringEx& key, const char* name) {
    DWORD value = 0;
    RegReadDwordValue(HKEY_CURRENT_USER, key.c_str(), name, &value);
    return value;
}

}  // namespace

bool IsValidTrackingName(const char* name) {
    if (name == nullptr || *name == '\0') return false;
    const std::size_t length = std::strlen(name);
    if (length > kMaxTrackingNameBytes) return false;
    // Ids are written unescaped into a CDATA section by BuildRequestPart, and this sequence would
    // end that section early.
    if (std::strstr(name, "]]>") != nullptr) return false;
    for (const char* p = name; *p != '\0'; ++p) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and fail the
        // test below, which would refuse UTF-8 names. The backslash is refused because it
        // separates registry levels: "a\b" would become two nested keys.
        const auto ch = static_cast<unsigned char>(*p);
        if (ch < 0x20 || ch == 0x7F || ch == '\\') return false;
    }
    return true;
}

// Looks at each input character once and never at its own output, so the ampersand that begins an
// inserted reference is not escaped a second time.
std::string EscapeXmlAttribute(const std::string& text) {
    std::string out;
    for (char ch : text) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

bool WTracker::OnResponseStatus(const char* status) {
    // Any other status leaves the counters and the snapshot as they are, so the same events go
    // into the next report.
    if (TokenNameEquals(status, "ok")) Reset();
    return true;
}

namespace VTRQMX {

// The path is root, "msgtracking", id, source, type, each level optional from source on. A type
// given without a source is ignored, because the result would otherwise put the type at the source
// level.
WStringEx WMsgTracker::BuildKey(const char* id, const char* source, const char* type) const {
    WStringEx key = JoinRegistryKey(JoinRegistryKey(m_root_key.c_str(), "msgtracking").c_str(), id);
    if (source != nullptr && *source != '\0') {
        key = JoinRegistryKey(key.c_str(), source);
        if (type != nullptr && *type != '\0') key = JoinRegistryKey(key.c_str(), type);
    }
    return key;
}

void WMsgTracker::SetRootKey(const char* root) {
    WTracker::SetRootKey(root);
    const WStringEx key = JoinRegistryKey(m_root_key.c_str(), "msgtracking");
    DWORD version = 1;
    // A missing Version value counts as layout 1, so the step below runs for it as well.
    if (!RegReadDwordValue(HKEY_CURRENT_USER, key.c_str(), "Version", &version)) version = 1;
    if (version < kLayoutVersion) {
        // LoadAll must run first, since Reset touches only what is in m_records. Each Count then
        // has its own value subtracted, for example 4 - 4 = 0, while the Totals values stay. The
        // version is written last, after the old counts are gone.
        if (LoadAll()) Reset();
        RegWriteDwordValue(HKEY_CURRENT_USER, key.c_str(), "Version", kLayoutVersion);
    }
}

void WMsgTracker::TrackMessage(const char* id, const char* source, const char* type) {
    if (!IsValidTrackingName(id) || !IsValidTrackingName(source) || !IsValidTrackingName(type)) {
        return;
    }
    const WStringEx message_key = BuildKey(id);
    // Written only while absent, so it keeps the time of the first event since the last Reset,
    // which removes it.
    if (RegReadStringValue(HKEY_CURRENT_USER, message_key.c_str(), "firsttimestamp").IsEmpty()) {
        RegWriteStringValue(HKEY_CURRENT_USER, message_key.c_str(), "firsttimestamp",
                            std::to_string(platform::wallClockSeconds()).c_str());
    }
    const WStringEx event_key = BuildKey(id, source, type);
    // Count holds what is still to be reported and is lowered by Reset. Totals is never lowered
    // here, so it still tells that an event happened after it was reported. The Totals on the
    // message key adds up the events of all sources and types.
    RegWriteDwordValue(HKEY_CURRENT_USER, event_key.c_str(), "Count",
                       readDword(event_key, "Count") + 1);
    RegWriteDwordValue(HKEY_CURRENT_USER, event_key.c_str(), "Totals",
                       readDword(event_key, "Totals") + 1);
    RegWriteDwordValue(HKEY_CURRENT_USER, message_key.c_str(), "Totals",
                       readDword(message_key, "Totals") + 1);
}

bool WMsgTracker::IsMessageTracked(const char* id, const char* source, const char* type) {
    if (!IsValidTrackingName(id) || !IsValidTrackingName(type)) return false;
    // With a source, one key decides. Without one, the Totals of this type are added over every
    // source of the message, in 64 bits so that several large 32-bit values cannot wrap round to
    // 0.
    if (source != nullptr && *source != '\0') {
        return IsValidTrackingName(source) && readDword(BuildKey(id, source, type), "Totals") > 0;
    }
    std::uint64_t sum = 0;
    for (const auto& each : LoadSources(id)) {
        sum += readDword(BuildKey(id, each->name.c_str(), type), "Totals");
    }
    return sum > 0;
}

void WMsgTracker::SetCustomData(const char* id, const char* name, const char* value) {
    if (!IsValidTrackingName(id) || name == nullptr || value == nullptr) return;
    // CustomData sits at the same level as the source keys, which is why LoadSources has to skip
    // that name.
    RegWriteStringValue(HKEY_CURRENT_USER, BuildKey(id, "CustomData").c_str(), name, value);
}

void WMsgTracker::SetDoNotDisplay(const char* id) {
    if (!IsValidTrackingName(id)) return;
    // The flag lives under "msg" and not under "msgtracking", so neither LoadAll nor Reset sees it
    // and it outlasts every report.
    const WStringEx key = JoinRegistryKey(JoinRegistryKey(m_root_key.c_str(), "msg").c_str(), id);
    RegWriteStringValue(HKEY_CURRENT_USER, key.c_str(), "DNDFlag", "1");
}

bool WMsgTracker::IsDoNotDisplay(const char* id) const {
    if (!IsValidTrackingName(id)) return false;
    const WStringEx key = JoinRegistryKey(JoinRegistryKey(m_root_key.c_str(), "msg").c_str(), id);
    return RegReadStringValue(HKEY_CURRENT_USER, key.c_str(), "DNDFlag") == "1";
}

std::vector<std::unique_ptr<CMsgTrackingSource>> WMsgTracker::LoadSources(const char* id) const {
    std::vector<std::unique_ptr<CMsgTrackingSource>> sources;
    for (const auto& name : subkeysOf(BuildKey(id))) {
        if (name == "CustomData") continue;
        auto source = std::make_unique<CMsgTrackingSource>();
        source->name = name;
        for (const auto& type : subkeysOf(BuildKey(id, name.c_str()))) {
            DWORD count = 0;
            // A type key without a Count is left out of the map, but its source is still returned.
            // IsMessageTracked depends on that, as it uses only the source names and reads Totals
            // itself.
            if (RegReadDwordValue(HKEY_CURRENT_USER,
                                  BuildKey(id, name.c_str(), type.c_str()).c_str(), "Count",
                                  &count)) {
                source->counts[type] = count;
            }
        }
        sources.push_back(std::move(source));
    }
    return sources;
}

bool WMsgTracker::LoadAll() {
    m_records.clear();
    const WStringEx root = JoinRegistryKey(m_root_key.c_str(), "msgtracking");
    HKEY opened = nullptr;
    // Opened only to tell a missing tree, which returns false with m_records empty, from one that
    // exists without messages, which returns true. The handle is closed at once because subkeysOf
    // opens its own.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, root.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(opened);
    for (const auto& id : subkeysOf(root)) {
        auto info = std::make_unique<CMsgTrackingInfo>();
        info->first_timestamp =
            RegReadStringValue(HKEY_CURRENT_USER, BuildKey(id.c_str()).c_str(), "firsttimestamp");
        HKEY custom = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, BuildKey(id.c_str(), "CustomData").c_str(), 0,
                          KEY_READ, &custom) == ERROR_SUCCESS) {
            const platform::registry::UniqueKey key(custom);
            for (DWORD index = 0;; ++index) {
                char name[kNameBytes] = {};
                BYTE data[kNameBytes] = {};
                DWORD name_size = kNameBytes - 1;
                DWORD data_size = kNameBytes - 1;
                DWORD type = 0;
                if (RegEnumValueA(custom, index, name, &name_size, nullptr, &type, data,
                                  &data_size) != ERROR_SUCCESS) {
                    break;
                }
                // Registry data need not end in a zero byte, so one is put after the bytes
                // received, at the last element at most, before they are read as a C string.
                data[data_size < kNameBytes ? data_size : kNameBytes - 1] = 0;
                info->custom_data[std::string(name, name_size)] =
                    reinterpret_cast<const char*>(data);
            }
        }
        info->sources = LoadSources(id.c_str());
        m_records[id] = std::move(info);
    }
    return true;
}

// Regroups the snapshot from message, source, type into one entry per source and type that lists
// the messages. If ids "a" and "b" have counts 3 and 1 for the same pair, the entry's text is
// "a-3;b-1;". With nothing recorded, the request is still returned with an empty messagetracking
// element.
WStringEx WMsgTracker::BuildRequestPart() {
    std::string data_list;
    std::string activity_list;
    if (LoadAll()) {
        struct Activity {
            std::string source;
            std::string type;
            std::map<std::string, std::uint32_t> counts;
        };
        std::vector<Activity> activities;
        for (const auto& [id, info] : m_records) {
            // Ids that could not have been written by this tracker are not reported.
            if (!IsValidTrackingName(id.c_str())) continue;
            // After a Reset the message key remains for its Totals, with neither timestamp nor
            // custom data; such a message gets no trackingdata element, though its counts are
            // still gathered below.
            if (!info->first_timestamp.IsEmpty() || !info->custom_data.empty()) {
                std::string items;
                for (const auto& [name, value] : info->custom_data) {
                    items += "<item name=\"" + EscapeXmlAttribute(name) + "\" value=\"" +
                             EscapeXmlAttribute(value) + "\" />";
                }
                data_list += "<trackingdata id=\"" + EscapeXmlAttribute(id) + "\" timestamp=\"" +
                             EscapeXmlAttribute(info->first_timestamp.c_str()) + "\" >" + items +
                             "</trackingdata>";
            }
            for (const auto& source : info->sources) {
                for (const auto& [type, count] : source->counts) {
                    Activity* activity = nullptr;
                    for (auto& each : activities) {
                        if (each.source == source->name && each.type == type) {
                            activity = &each;
                            break;
                        }
                    }
                    if (activity == nullptr) {
                        activities.push_back({source->name, type, {}});
                        // The pointer is used before the next push_back, which may move the
                        // vector's elements and leave it dangling.
                        activity = &activities.back();
                    }
                    activity->counts[id] += count;
                }
            }
        }
        for (const auto& activity : activities) {
            std::string counts;
            for (const auto& [id, count] : activity.counts) {
                // Counts that Reset brought to 0 are dropped here, and a pair left with no counts
                // at all is skipped below.
                if (count > 0) counts += id + "-" + std::to_string(count) + ";";
            }
            if (counts.empty() || !IsValidTrackingName(activity.source.c_str()) ||
                !IsValidTrackingName(activity.type.c_str())) {
                continue;
            }
            activity_list += "<trackingactivity source=\"" + EscapeXmlAttribute(activity.source) +
                             "\" type=\"" + EscapeXmlAttribute(activity.type) + "\" ><![CDATA[ " +
                             counts + " ]]></trackingactivity>";
        }
        if (!data_list.empty())
            data_list = "<trackingdatalist>" + data_list + "</trackingdatalist>";
        if (!activity_list.empty()) {
            activity_list = "<trackingactivitylist>" + activity_list + "</trackingactivitylist>";
        }
    }
    const std::string part =
        "<request version=\"2\" type=\"message_tracking\">\n<messagetracking>" + data_list +
        activity_list + "</messagetracking>\n</request>\n";
    return WStringEx(part.c_str());
}

// Removes timestamps and custom data outright but only subtracts from the counts, then empties the
// snapshot so that a second call cannot subtract the same counts again.
void WMsgTracker::Reset() {
    for (const auto& [id, info] : m_records) {
        const WStringEx message_key = BuildKey(id.c_str());
        RegRemoveValue(HKEY_CURRENT_USER, message_key.c_str(), "firsttimestamp");
        const WStringEx custom = BuildKey(id.c_str(), "CustomData");
        HKEY opened = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, custom.c_str(), 0, KEY_READ | KEY_WRITE, &opened) ==
            ERROR_SUCCESS) {
            {
                const platform::registry::UniqueKey key(opened);
                for (;;) {
                    char name[kNameBytes] = {};
                    DWORD size = kNameBytes - 1;
                    // Always asks for index 0, because each deletion moves the remaining values
                    // down. A failed deletion must end the loop, or the same value would come back
                    // forever.
                    if (RegEnumValueA(opened, 0, name, &size, nullptr, nullptr, nullptr, nullptr) !=
                            ERROR_SUCCESS ||
                        RegDeleteValueA(opened, name) != ERROR_SUCCESS) {
                        break;
                    }
                }
            }
            // The inner block above has closed the handle by now, so the key is not held open by
            // this code while it is deleted.
            RegDeleteKeyA(HKEY_CURRENT_USER, custom.c_str());
        }
        for (const auto& source : info->sources) {
            for (const auto& [type, count] : source->counts) {
                const WStringEx key = BuildKey(id.c_str(), source->name.c_str(), type.c_str());
                // Read again instead of taken from the snapshot: if 5 were reported and 2 more
                // events came since, the value is 7 and 2 is kept. A value already below the
                // reported count becomes 0 instead of wrapping.
                const DWORD now = readDword(key, "Count");
                RegWriteDwordValue(HKEY_CURRENT_USER, key.c_str(), "Count",
                                   now > count ? now - count : 0);
            }
        }
    }
    m_records.clear();
}

}  // namespace VTRQMX
