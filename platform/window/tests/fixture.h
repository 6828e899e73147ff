#pragma once
// Shared by the window tests: one private runtime folder for the whole test process (window
// ids and registered messages are per folder), and a recording window class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/window.h"
#include "testing/runtime_folder.h"

namespace window_test {

// Points the runtime folder at a private folder made once per process.
void useTestRuntimeFolder();

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { useTestRuntimeFolder(); }
};

// What the recording window class saw (messages of all its windows, on any thread).
struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};
std::vector<Seen> seenMessages();
void clearSeen();

// Registers (once) the class "Recorder", whose procedure records every message and then calls
// DefWindowProcA; WM_USER + 1 answers wparam + lparam.
const char* recorderClass();
HWND createRecorder(const char* title, DWORD style = 0, HWND parent = nullptr);

// Runs the calling thread's message loop until `done` is true or `milliseconds` pass.
bool pumpUntil(const std::function<bool()>& done, int milliseconds = 5000);

}  // namespace window_test
