// Download parameters from any text: the element normalisation, the title quoting with its
// buffer contract, and the parameter file reader on the normalised text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "jov_jobs.h"
#include "jov_param_handler.h"
#include "platform/registry/store_control.h"
#include "system_functions.h"

namespace {

// Normalises the input as element text, measures and quotes it as a title, then writes the
// normalised form to a scratch file for a fresh CJovJob to parse. A result that breaks the
// contract aborts through check, so the fuzzer also sees wrong answers that do not crash.
void check(bool condition) {
    if (!condition) std::abort();
}

const std::filesystem::path& scratchFile() {
    static const std::filesystem::path file = [] {
        platform::registry::useMemoryStore();
        const auto folder = std::filesystem::temp_directory_path() /
                            ("msg-jovparams-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        return folder / "jov_params.xml";
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));

    const WStringEx normal = NormalizeElementText(text.c_str());
    check(std::string(normal.c_str()).rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0) == 0);

    DWORD needed = 0;
    QuoteTitleArgument(text.c_str(), nullptr, &needed);
    check(needed >= text.size() + 1);
    std::string buffer(needed + 1, '\0');
    // The needed size counts the terminator, yet a capacity equal to it is refused. If needed is
    // 6, a capacity of 6 fails and stays 6, while 7 succeeds and gives 5 characters.
    DWORD capacity = needed;  // exactly the needed size: never copied
    check(!QuoteTitleArgument(text.c_str(), buffer.data(), &capacity) && capacity == needed);
    capacity = needed + 1;
    check(QuoteTitleArgument(text.c_str(), buffer.data(), &capacity));
    check(std::char_traits<char>::length(buffer.c_str()) + 1 == needed);

    // The temporary stream closes at the end of this statement, so the file is complete before
    // ParseParamFile opens it.
    std::ofstream(scratchFile(), std::ios::binary | std::ios::trunc) << normal.c_str();
    CJovJob job;
    // The input's length, taken before the cut at the first NUL, picks a trigger from 0 to 4.
    job.SetLaunchTrigger(static_cast<std::int32_t>(size % 5));
    if (job.ParseParamFile(scratchFile().c_str())) (void)job.GetTriggerCode();
    return 0;
}
