#pragma once
// Opening the publisher's home page in the user's web browser: the browser registered for http
// addresses, else the desktop's opener. The address is the program's only argument; only http
// and https addresses without spaces or control characters are opened.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lexitool::dictionary {

bool IsWebAddress(std::string_view address);
// The program of a registered browser command: quotation marks removed, the text up to and
// including the first ".exe" (any case) that a space follows; nullopt without one.
std::optional<std::filesystem::path> BrowserProgram(std::string_view command);
// False when nothing was started.
bool OpenInBrowser(std::string_view address);

}  // namespace lexitool::dictionary
