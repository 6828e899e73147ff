#pragma once
// The resource centre's settings: name/value pairs from the product's configuration file
// (<rc_datas><rc_data name="" value=""/>...</rc_datas>) and from the caller's invocation text.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace VTRQMX {

class CResourceCenterData {
public:
    // False when the file is missing or is not XML; a file without "rc_data" nodes loads.
    bool Load(const std::filesystem::path& file);
    // "name=value|name=\"value\"|..." when the text holds an "=", else "level1|level2|msgid".
    void AddParameters(std::string_view text);
    std::string GetValue(const std::string& name) const;
    // The settings in name order, names and values escaped.
    std::string ToXml() const;

    const std::map<std::string, std::string>& Values() const { return m_values; }

private:
    std::map<std::string, std::string> m_values;
};

}  // namespace VTRQMX
