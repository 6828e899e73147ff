#pragma once
// What the dictionary tool needs of the engine-access library "DAVOV.DLL" beside it: three plain
// exports, GetUKUpmostBook and GetUSUpmostBook (the dialect's book, the size it must have as the
// result) and GetHomeURL (the publisher's home page). Each is called twice: with no buffer to
// learn the size, then with a zeroed buffer of that size.
#include <cstdint>

namespace lexitool::dictionary {

// A function of the library: (buffer or null, in/out size in bytes) -> result.
using DavovFunction = std::int32_t (*)(char* buffer, std::uint32_t* size);

}  // namespace lexitool::dictionary
