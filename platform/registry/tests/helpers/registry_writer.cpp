// One writer of the crash test (writers_test.cpp): writes values into keys that every writer
// shares, and after each call that returned success reports it on standard output, one line per
// call, so that the test knows what must have been kept even if this process is killed.
//   registry_writer FILE ID CALLS
//     "v KEY NAME NUMBER"  HKEY_CURRENT_USER\Software\Race\KEY holds NUMBER under NAME
//     "c"                  one increment of Software\Race\Counter was committed
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"

namespace {

constexpr int kSharedKeys = 4;

// Written with write(2), not stdio: a report must not wait in a buffer when SIGKILL comes.
void report(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        _exit(5);
}

int parse(const char* text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text, text + std::strlen(text), value);
    return ec == std::errc() && *end == '\0' ? value : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const int id = parse(argv[2]);
    const int calls = parse(argv[3]);
    if (id < 0 || calls < 0) return 2;
    if (platform::registry::useStoreFile(argv[1]) != ERROR_SUCCESS) return 1;
    for (int i = 0; i < calls; ++i) {
        // Every writer creates and writes the same keys.
        const std::string shared = "Shared" + std::to_string(i % kSharedKeys);
        const std::string path = "Software\\Race\\" + shared;
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return 3;
        const DWORD number = static_cast<DWORD>(id) * 100000u + static_cast<DWORD>(i);
        std::string name = 'w' + std::to_string(id);
        name += '_';
        name += std::to_string(i);
        const LONG set = RegSetValueExA(key, name.c_str(), 0, REG_DWORD,
                                        reinterpret_cast<const BYTE*>(&number), sizeof number);
        RegCloseKey(key);
        if (set != ERROR_SUCCESS) return 3;
        report("v " + shared + " " + name + " " + std::to_string(number));

        if (i % 3 == 0) {
            // A read-modify-write of one value that every writer changes.
            HKEY race = nullptr;
            if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Race", 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &race,
                                nullptr) != ERROR_SUCCESS)
                return 4;
            platform::registry::WriteBatch batch;
            DWORD count = 0, size = sizeof count;
            RegQueryValueExA(race, "Counter", nullptr, nullptr, reinterpret_cast<BYTE*>(&count),
                             &size);
            ++count;
            const LONG written = RegSetValueExA(
                race, "Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
            RegCloseKey(race);
            if (written != ERROR_SUCCESS || batch.commit() != ERROR_SUCCESS) return 4;
            report("c");
        }
    }
    // Returning from main closes the store as every program does.
    return 0;
}
