#pragma once
// The page command protocol: pages talk back to the library by navigating to "qmxcmd://NAME?query"
// URLs; the page object cancels those navigations and runs the command.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace VTRQMX {

inline constexpr std::int32_t kNotACommand = -2;
inline constexpr std::int32_t kUnknownCommand = -1;

enum QMXCommandId : std::int32_t {
    QMX_COMMAND_BROWSE = 0,
    QMX_COMMAND_CONTAINER_LOADED = 1,
    QMX_COMMAND_FRAME_LOADED = 2,
    QMX_COMMAND_FRAME_DATA_LOADED = 3,
    QMX_COMMAND_NEXT = 4,
    QMX_COMMAND_PREVIOUS = 5,
    QMX_COMMAND_CANCEL = 6,
    QMX_COMMAND_CONTINUE = 7,
    QMX_COMMAND_SET_SEQUENCE = 11,
    QMX_COMMAND_SET_LAST_SEQUENCE = 12,
    QMX_COMMAND_CAN_CONTINUE = 13,
    QMX_COMMAND_STORE_PARAM = 14,
    QMX_COMMAND_INCREMENT_COUNTER = 15,
    QMX_COMMAND_RESET_COUNTER = 16,
    QMX_COMMAND_SET_COOKIE = 18,
    QMX_COMMAND_HIDE_ME = 20,
    QMX_COMMAND_CONNECT = 21,
    QMX_COMMAND_CALL_SCRIPT_FUNC = 23,
    QMX_COMMAND_LOGIN_SUCCESS = 24,
    QMX_COMMAND_FULL_BROWSE = 26,
    QMX_COMMAND_SHOW_MSG_DETAIL = 27,
    QMX_COMMAND_JOV = 28,
    QMX_COMMAND_LAUNCH_MSG_PRIVACY_DIALOG = 31,
    QMX_COMMAND_OPEN_DOC = 32,
    QMX_COMMAND_ADD_TRACKING_DATA = 34,
    QMX_COMMAND_CHECK_FOR_UPDATES = 35,
    QMX_COMMAND_START_RC_MOVE_WINDOW = 36,
};

struct QMXCommandName {
    const char* name;
    std::int32_t id;
};

// The command table in id order; names compare without regard to case.
inline constexpr QMXCommandName kQMXCommandTable[] = {
    {"Browse", QMX_COMMAND_BROWSE},
    {"ContainerLoaded", QMX_COMMAND_CONTAINER_LOADED},
    {"FrameLoaded", QMX_COMMAND_FRAME_LOADED},
    {"FrameDataLoaded", QMX_COMMAND_FRAME_DATA_LOADED},
    {"Next", QMX_COMMAND_NEXT},
    {"Previous", QMX_COMMAND_PREVIOUS},
    {"Cancel", QMX_COMMAND_CANCEL},
    {"Continue", QMX_COMMAND_CONTINUE},
    {"SetSequence", QMX_COMMAND_SET_SEQUENCE},
    {"SetLastSequence", QMX_COMMAND_SET_LAST_SEQUENCE},
    {"CanContinue", QMX_COMMAND_CAN_CONTINUE},
    {"StoreParam", QMX_COMMAND_STORE_PARAM},
    {"IncrementCounter", QMX_COMMAND_INCREMENT_COUNTER},
    {"ResetCounter", QMX_COMMAND_RESET_COUNTER},
    {"SetCookie", QMX_COMMAND_SET_COOKIE},
    {"HideMe", QMX_COMMAND_HIDE_ME},
    {"Connect", QMX_COMMAND_CONNECT},
    {"CallScriptFunc", QMX_COMMAND_CALL_SCRIPT_FUNC},
    {"LoginSuccess", QMX_COMMAND_LOGIN_SUCCESS},
    {"FullBrowse", QMX_COMMAND_FULL_BROWSE},
    {"ShowMsgDetail", QMX_COMMAND_SHOW_MSG_DETAIL},
    {"JOV", QMX_COMMAND_JOV},
    {"LaunchMsgPrivacyDialog", QMX_COMMAND_LAUNCH_MSG_PRIVACY_DIALOG},
    {"opendoc", QMX_COMMAND_OPEN_DOC},
    {"AddTrackingData", QMX_COMMAND_ADD_TRACKING_DATA},
    {"CheckForUpdates", QMX_COMMAND_CHECK_FOR_UPDATES},
    {"StartRCMoveWindow", QMX_COMMAND_START_RC_MOVE_WINDOW},
};

// The table name of a command id; null for ids not in the table.
const char* QMXCommandTableName(std::int32_t id);

struct QMXCommand {
    std::int32_t id = kNotACommand;
    std::map<std::string, std::string> parameters;  // names lower-cased, values unescaped
    std::string source_url;  // the location of the document that issued the command
    std::string query;       // everything after the "?", as the URL was unescaped once
};

// Reads the command and its parameters from a URL already unescaped once. A text that does not
// begin with "qmxcmd://" leaves the record as it is; a failed parameter unescape ends parameter
// reading with the parameters read so far.
void ParseQMXCommandURL(std::string_view url, QMXCommand& command);

// "yes" or "true" (IsYesValue), "no" or "false" (IsNoValue), without regard to case.
bool IsYesValue(std::string_view value);
bool IsNoValue(std::string_view value);
// The value of the command's parameter `name`; null when it has none.
const std::string* CommandParameter(const QMXCommand& command, const char* name);

// The record for a navigation to `url` issued by the document at `source_url`: a non-command
// unless the URL begins with "qmxcmd"; a command URL is unescaped once as a whole, then parsed.
QMXCommand BuildQMXCommand(std::string_view url, std::string_view source_url);

}  // namespace VTRQMX
