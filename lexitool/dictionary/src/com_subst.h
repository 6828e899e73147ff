#pragma once
// The class-id substitution map: pairs of external class ids (under which an installation
// registered the components) and the internal ids the tool is built with, and the product names,
// read once from "qyconf.ini" beside the module.
#include <cstddef>
#include <filesystem>
#include <vector>

#include "platform/com/class_table.h"
#include "platform/com/unknown.h"

namespace Quillory {

class IComSubst {
public:
    virtual const GUID* ToExternalId(const GUID* id) = 0;
    virtual const GUID* ToInternalId(const GUID* id) = 0;
    // The class object of the id's external class, through CoGetClassObject.
    virtual HRESULT GetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid,
                                   void** object) = 0;
    virtual int IsSameClass(const GUID* a, const GUID* b) = 0;
    virtual const char16_t* ProductNameW() = 0;
    virtual const char* ProductNameA() = 0;
    virtual const char16_t* ProductPathNameW() = 0;
    virtual const char* ProductPathNameA() = 0;
    // Frees the tables, forgets the singleton when this is it, and deletes the object.
    virtual void Release() = 0;
    virtual ~IComSubst() = default;
};

inline constexpr std::size_t kComSubstNameLength = 260;

class ComSubst final : public IComSubst {
public:
    struct Pair {
        GUID first;
        GUID second;
    };
    static_assert(sizeof(Pair) == 32);

    // Reads "qyconf.ini" in `folder`; a loaded map answers S_OK at once.
    HRESULT Load(const std::filesystem::path& folder);

    const GUID* ToExternalId(const GUID* id) override;
    const GUID* ToInternalId(const GUID* id) override;
    HRESULT GetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid,
                           void** object) override;
    int IsSameClass(const GUID* a, const GUID* b) override;
    const char16_t* ProductNameW() override;
    const char* ProductNameA() override;
    const char16_t* ProductPathNameW() override;
    const char* ProductPathNameA() override;
    void Release() override;

private:
    std::vector<Pair> m_pairs;    // (external, internal), sorted by external; empty after a
                                  // repeated external id
    std::vector<Pair> m_swapped;  // (internal, external), sorted by internal
    std::uint32_t m_count = 0;
    char16_t m_productNameW[kComSubstNameLength] = {};
    char m_productNameA[kComSubstNameLength] = {};
    char16_t m_productPathNameW[kComSubstNameLength] = {};
    char m_productPathNameA[kComSubstNameLength] = {};
    bool m_loaded = false;
};

// The process's map, made and loaded from the module's own folder on first use; null when
// loading failed (the next call tries again).
IComSubst* GetComSubst();
void ReleaseComSubst();
// "Software\Veltrane\<product name>\Quillory", cut to fit `size` bytes with the terminator.
void ComSubstRegistryRoot(char* buffer, std::size_t size);

}  // namespace Quillory
