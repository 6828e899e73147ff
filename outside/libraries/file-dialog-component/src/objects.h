#pragma once
// The stand-in's objects: dialog objects and their result items. Each counts itself in the
// module's live count, which DllCanUnloadNow reads.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fdcomponent/script.h"
#include "platform/com/moniker.h"
#include "pressroom/file_dialog_component.h"

namespace fdcomponent {

// Objects and locks alive in the module.
extern std::atomic<long> g_live;

// What a dialog object does when run: set by the class object before it makes the dialog.
struct DialogScript {
    LONG run_result = 1;
    std::vector<std::u16string> paths;
};

// The record every object keeps of what was done to it.
class Recorder {
public:
    Recorder() = default;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder();

    void note(const std::string& line);
    void noteSet(DWORD id, const VARIANT* value);
    ULONG setCount(DWORD id);
    HRESULT lastSet(DWORD id, VARIANT* value);
    HRESULT log(BSTR* text);

private:
    std::mutex m_lock;
    std::string m_log;
    std::map<DWORD, ULONG> m_counts;
    std::map<DWORD, VARIANT> m_last;
};

// A text as the component hands it out: a VT_I2 array with the terminator.
HRESULT textVariant(const std::u16string& text, VARIANT* out);
std::string hex(std::uintptr_t value);

HRESULT makeDialogObject(const DialogScript& script, REFIID riid, void** out);

}  // namespace fdcomponent
