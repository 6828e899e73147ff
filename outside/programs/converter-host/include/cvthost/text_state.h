#pragma once
// The 453-byte text state block of service 41. The driver fills the face name and the height;
// the host completes the 30 bytes that the driver copies into the head of each text run.
#include <cstddef>
#include <cstdint>
#include <string>

namespace cvthost {

namespace text_state {
inline constexpr std::size_t kFaceName = 0;  // up to 63 bytes, NUL-terminated
inline constexpr std::size_t kFaceNameSize = 64;
inline constexpr std::size_t kHeight = 64;     // 32-bit, 1/3600 inch
inline constexpr std::size_t kCompleted = 68;  // 30 bytes copied into the text run
inline constexpr std::size_t kCompletedSize = 30;
}  // namespace text_state

// Inside the completed bytes: 16-bit face class, 32-bit height in 1/3600 inch, 16-bit size in
// 1/100 point, then zeros.
enum class FaceClass : std::uint16_t { Roman = 0, Swiss = 1, Modern = 2, Symbol = 3 };

FaceClass faceClassOf(const std::string& face_name);

}  // namespace cvthost
