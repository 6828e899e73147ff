#pragma once
// Result codes that the imaging functions answer (0 is success).
#include <cstdint>

namespace drawkit::imaging {

inline constexpr int kOk = 0;
inline constexpr int kErrFailed = 0x02010001;
inline constexpr int kErrNoMemory = 0x02010002;
inline constexpr int kErrNotInit = 0x02010006;
inline constexpr int kErrBadArg = 0x02010007;
inline constexpr int kErrBadState = 0x02010008;
inline constexpr int kErrTooLarge = 0x02010009;
inline constexpr int kErrMore = 0x0201000C;
inline constexpr int kErrAborted = 0x0201000D;
inline constexpr int kErrBadData = 0x0201000E;

}  // namespace drawkit::imaging
