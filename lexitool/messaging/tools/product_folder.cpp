#include "product_folder.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace msgtools {

bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

std::string lowerFileName(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    for (char& ch : name) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    }
    return name;
}

std::string findModule(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (lowerFileName(entry.path().string()).ends_with(".nlr")) {
            return entry.path().filename().string();
        }
    }
    return std::string();
}

}  // namespace msgtools
