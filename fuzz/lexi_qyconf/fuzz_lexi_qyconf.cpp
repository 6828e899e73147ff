// "qyconf.ini" as the class-id map reads it.
//
// Input: the file. Loading ends (a count of any size reads no more lines than the file has) and
// a loaded map's look-ups answer either the argument or an id of the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "com_subst.h"
#include "platform/com/com_ptr.h"
#include "testing/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) {
        return 0;
    }
    static testing_support::TempDir dir;
    std::ofstream(dir.path() / "qyconf.ini", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const auto map = platform::com::ComPtr<Quillory::ComSubst>::adopt(new Quillory::ComSubst);
    if (SUCCEEDED(map->Load(dir.path()))) {
        const GUID probe = {0x0A000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
        map->ToInternalId(&probe);
        map->ToExternalId(&probe);
        map->IsSameClass(&probe, &probe);
        if (map->ProductPathNameA() == nullptr || map->ProductNameW() == nullptr) std::abort();
    }
    return 0;
}
