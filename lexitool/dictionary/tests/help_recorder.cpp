// A stand-in for the HTML Help control: it records each call (and a pop-up's text id) for the
// context-help tests to read back.
#include <cstdint>
#include <string>

#include "context_help.h"

namespace {
struct Recorded {
    int calls = 0;
    std::string file;
    UINT command = 0;
    UINT popupId = 0;
    int popupSize = 0;
};
Recorded g_recorded;
}  // namespace

extern "C" __attribute__((visibility("default"))) HWND HtmlHelpA(HWND, const char* file,
                                                                 UINT command, DWORD_PTR data) {
    ++g_recorded.calls;
    g_recorded.file = file != nullptr ? file : "";
    g_recorded.command = command;
    if (command == HH_DISPLAY_TEXT_POPUP && data != 0) {
        const auto* popup = reinterpret_cast<const HH_POPUP*>(data);
        g_recorded.popupId = popup->idString;
        g_recorded.popupSize = popup->cbStruct;
    }
    return nullptr;
}

extern "C" __attribute__((visibility("default"))) void RecordedHelpCall(
    int* calls, const char** file, UINT* command, UINT* popupId, int* popupSize) {
    *calls = g_recorded.calls;
    *file = g_recorded.file.c_str();
    *command = g_recorded.command;
    *popupId = g_recorded.popupId;
    *popupSize = g_recorded.popupSize;
}
