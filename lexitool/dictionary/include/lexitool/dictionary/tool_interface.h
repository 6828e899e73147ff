#pragma once
// The contract between the dictionary tool and the writing-tools host: the tool interface the
// host drives, the host's site the tool calls back, and the host's registrar the module signs in
// with at start-up.
#include <cstdint>

#include "lexitool/dictionary/tool_buffer.h"
#include "platform/base/types.h"
#include "platform/com/unknown.h"
#include "platform/window/window.h"

namespace lexitool::dictionary {

// {1D3BA38A-11DD-48C6-B1F3-EAB18A511BCA}
inline constexpr CLSID DictionaryToolClassId = {
    0x1D3BA38A, 0x11DD, 0x48C6, {0xB1, 0xF3, 0xEA, 0xB1, 0x8A, 0x51, 0x1B, 0xCA}};
// {24F40434-C7AA-4D1C-B253-0D11075DE880}
inline constexpr CLSID RegistrarClassId = {
    0x24F40434, 0xC7AA, 0x4D1C, {0xB2, 0x53, 0x0D, 0x11, 0x07, 0x5D, 0xE8, 0x80}};
// {5A7D0005-0100-1500-5A7D-5A7D5A7D5A7D}
inline constexpr IID IID_qyTool = {
    0x5A7D0005, 0x0100, 0x1500, {0x5A, 0x7D, 0x5A, 0x7D, 0x5A, 0x7D, 0x5A, 0x7D}};
// {5A7D0005-0200-1500-5A7D-5A7D5A7D5A7D}
inline constexpr IID IID_qyToolRegistrar = {
    0x5A7D0005, 0x0200, 0x1500, {0x5A, 0x7D, 0x5A, 0x7D, 0x5A, 0x7D, 0x5A, 0x7D}};

// Results of the tool interface.
enum qyToolResult : std::int32_t {
    kToolOk = 0,
    kToolOutOfMemory = 1,
    kToolCreateFailed = 2,
    kToolNotInitialised = 7,
    kToolVersionNotSupported = 16,
    kToolKindNotSupported = 17,
    kToolAlreadyInitialised = 18,
    kToolWrongCookie = 21,
    kToolTooSmall = 27,
};

// Flags of `qyTool::Create`.
inline constexpr std::uint32_t kCreateWindow = 0x1;
inline constexpr std::uint32_t kCreatePlace = 0x2;
inline constexpr std::uint32_t kCreateRequestValue = 0x2000;
inline constexpr std::uint32_t kCreateModeList = 0x100000;
inline constexpr std::uint32_t kCreateMode = 0x200000;

// The host's object; slots 3 to 6 are the host's own and never called by the tool.
class qyToolSite {
public:
    virtual std::int32_t Advise(std::uint32_t toolId, std::uint32_t* cookie,
                                const std::uint32_t* request) = 0;
    virtual std::int32_t Trigger(std::uint32_t cookie, std::uint32_t* scratch) = 0;
    virtual std::int32_t Unadvise(std::uint32_t cookie) = 0;
    virtual std::int32_t HostSlot3() = 0;
    virtual std::int32_t HostSlot4() = 0;
    virtual std::int32_t HostSlot5() = 0;
    virtual std::int32_t HostSlot6() = 0;
    virtual std::int32_t GetText(std::uint32_t cookie, std::uint32_t zero, qyToolBuffer* buffer,
                                 std::uint32_t* scratch1, std::uint32_t* scratch2,
                                 std::uint32_t* scratch3) = 0;
    virtual std::int32_t SetSpanStart(std::uint32_t cookie, std::int32_t bytesToEnd) = 0;
    virtual std::int32_t SetSpanLength(std::uint32_t cookie, std::int32_t length,
                                       std::int32_t zero1, std::int32_t zero2) = 0;

protected:
    ~qyToolSite() = default;
};

// The host's registrar class object; `Register` answers 0 or 36 when the tool may run.
class qyToolRegistrar : public IUnknown {
public:
    virtual std::int32_t Register(const std::uint32_t* one, const BYTE* zeros8) = 0;

protected:
    ~qyToolRegistrar() = default;
};

// A version pair as `Init` reads it: major first.
struct qyToolVersion {
    std::uint16_t major;
    std::uint16_t minor;
};
static_assert(sizeof(qyToolVersion) == 4);

class qyTool : public IUnknown {
public:
    virtual std::int32_t Init(std::uint32_t* kind, const qyToolVersion* version,
                              std::uint32_t toolId, qyToolSite* site) = 0;
    virtual std::int32_t Terminate() = 0;
    virtual std::int32_t Create(std::uint32_t flags, const std::uintptr_t* windowArgs,
                                const std::uint32_t* valueArgs, const std::uintptr_t* modeArgs,
                                std::int32_t* sizesOut) = 0;
    virtual std::int32_t Show() = 0;
    virtual std::int32_t Hide() = 0;
    virtual std::int32_t MarkPending(std::uint32_t cookie, std::uint32_t ignored) = 0;
    virtual std::int32_t Revoke(std::uint32_t cookie, std::uint32_t ignored) = 0;
    virtual std::int32_t GetText(qyToolBuffer* out) = 0;
    virtual std::int32_t SetText(const qyToolBuffer* in) = 0;
    virtual std::int32_t PreTranslateMessage(MSG* msg) = 0;
    virtual ~qyTool() = default;
};

// The module-wide count of live tools; the module may unload at 0.
extern std::int32_t ModuleLockCount;

}  // namespace lexitool::dictionary
