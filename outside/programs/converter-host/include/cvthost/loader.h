#pragma once
// Loads a driver library and finds its init export.
#include <memory>
#include <string>

#include "platform/base/expected.h"
#include "wcvt/contract.h"

namespace cvthost {

class DriverLibrary {
public:
    static platform::Expected<DriverLibrary, std::string> open(const std::string& path);

    // Null when the library does not export the name.
    WcvtDriverInit initTo() const { return find("WcvtDrvrInitTo"); }
    WcvtDriverInit initFr() const { return find("WcvtDrvrInitFr"); }

private:
    struct Closer {
        void operator()(void* handle) const;
    };
    explicit DriverLibrary(void* handle) : m_handle(handle) {}
    WcvtDriverInit find(const char* name) const;

    std::unique_ptr<void, Closer> m_handle;
};

}  // namespace cvthost
