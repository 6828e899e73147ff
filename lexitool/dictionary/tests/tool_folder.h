#pragma once
// lexitool.so as a host installs it: copied into a tool folder beside its qyconf.ini, with the
// host's registrar registered for the process.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "lexitool/dictionary/tool_interface.h"
#include "platform/com/class_table.h"
#include "testing/temp_dir.h"

namespace dictionary_test {

using lexitool::dictionary::IID_qyToolRegistrar;
using lexitool::dictionary::qyToolRegistrar;

// {0A11CE00-0000-0000-0000-0000000000A1}, {0A11CE00-0000-0000-0000-0000000000B2}: the ids an
// installation registered the tool and the registrar under.
constexpr CLSID kExternalTool = {0x0A11CE00, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0xA1}};
constexpr CLSID kExternalRegistrar = {0x0A11CE00, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0xB2}};

class Registrar : public qyToolRegistrar {
public:
    std::int32_t answer = 0;
    int registered = 0;
    std::uint32_t one = 0;
    bool zeros = false;
    ULONG references = 1;

    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (riid != IID_IUnknown && riid != IID_qyToolRegistrar) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    std::int32_t Register(const std::uint32_t* value, const BYTE* block) override {
        ++registered;
        one = *value;
        static const BYTE kZeros[8] = {};
        zeros = std::memcmp(block, kZeros, 8) == 0;
        return answer;
    }
};

// A tool folder with the module and its map, and the registrar registered for the process.
class ToolFolder {
public:
    explicit ToolFolder(Registrar& registrar, const std::string& map = kMap) {
        std::filesystem::copy_file(LEXITOOL_MODULE, m_dir.path() / "lexitool.so");
        std::ofstream(m_dir.path() / "qyconf.ini") << map;
        EXPECT_EQ(CoRegisterClassObject(kExternalRegistrar, &registrar, CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &m_cookie),
                  S_OK);
    }
    ~ToolFolder() { CoRevokeClassObject(m_cookie); }
    std::filesystem::path module() const { return m_dir.path() / "lexitool.so"; }

    static inline const std::string kMap =
        "[Quillory]\nProductName=Lexi Test\n[QYGuidMap]\nCount=2\n"
        "0={0A11CE00-0000-0000-0000-0000000000A1}={1D3BA38A-11DD-48C6-B1F3-EAB18A511BCA}\n"
        "1={0A11CE00-0000-0000-0000-0000000000B2}={24F40434-C7AA-4D1C-B253-0D11075DE880}\n";

private:
    testing_support::TempDir m_dir;
    DWORD m_cookie = 0;
};

}  // namespace dictionary_test
