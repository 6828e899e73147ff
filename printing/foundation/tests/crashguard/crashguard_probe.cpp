// Runs one crash-recovery call in a process of its own, from wherever the test copied this
// program, and prints its result and whether a crashguard library is mapped afterwards.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "foundation/crash_recovery.h"
#include "platform/classlib/exception.h"

namespace {

bool crashGuardMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("crashguard") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    int result = -1;
    if (std::strcmp(argv[1], "load") == 0) {
        result = foundation::TzLoadCrashRecovery();
    } else if (std::strcmp(argv[1], "init") == 0) {
        result = foundation::TzInitThreadExceptionHandling();
    } else if (std::strcmp(argv[1], "wndproc") == 0) {
        CException exception(FALSE);
        result = foundation::TzProcessWndProcException(&exception, nullptr);
    } else {
        return 2;
    }
    std::printf("%d %d\n", result, crashGuardMapped() ? 1 : 0);
    return 0;
}
