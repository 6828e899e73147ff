#pragma once
// The job server's file version, published in the PopInfo area as "%d.%d.%d.%d".
namespace spoolhost {

inline constexpr int kVersionMajor = 14;
inline constexpr int kVersionMinor = 0;
inline constexpr int kVersionBuild = 0;
inline constexpr int kVersionRevision = 0;

}  // namespace spoolhost
