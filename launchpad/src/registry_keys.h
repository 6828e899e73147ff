#pragma once
// The launch pad's keys under HKEY_CURRENT_USER.
namespace launchpad {

inline constexpr const char* kPersistentKey =
    "SOFTWARE\\Veltrane\\Scriptora Flarion\\Launch Pad\\1.0\\Persistent";
inline constexpr const char* kSettingsKey =
    "SOFTWARE\\Veltrane\\Scriptora Flarion\\Launch Pad\\1.0\\Settings";
inline constexpr const char* kLaunchOnStartValue = "LaunchOnFlarionStart";

}  // namespace launchpad
