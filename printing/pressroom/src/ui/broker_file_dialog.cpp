// The file-dialog manager's binding through the object broker.
#include "ui/broker_file_dialog.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/text.h"
#include "ui/object_broker.h"

namespace pressroom {
namespace {

// One chosen item: its properties read through its notification connection.
class BrokerResultItem final : public IFileDlgResultItem {
public:
    explicit BrokerResultItem(IUnknown* item) : m_item(item) {}

    DWORD GetDword(DWORD id) override {
        // A property that cannot be read gives 0, so callers cannot tell it from a stored 0.
        LONG value = 0;
        return SUCCEEDED(m_item.GetInteger(id, &value)) ? static_cast<DWORD>(value) : 0;
    }
    // The component gives large numbers as doubles; a 32-bit integer is taken as it is.
    std::int64_t GetInt64(DWORD id) override {
        // The limit lies just below 2^63, about 9.22e18, so llround's result fits in 64 bits.
        // Halves round away from zero, 2.5 to 3. A value that is not finite or is too large falls
        // through to the integer read.
        double value = 0;
        if (SUCCEEDED(m_item.GetDouble(id, &value)) && std::isfinite(value) &&
            std::fabs(value) < 9.2e18)
            return std::llround(value);
        LONG number = 0;
        return SUCCEEDED(m_item.GetInteger(id, &number)) ? number : 0;
    }
    // Texts come as UTF-16; paths keep every character.
    std::string GetString(DWORD id) override {
        VARIANT value;
        // Initialising first makes the VariantClear below valid even when GetProperty fails and
        // leaves the variant empty.
        VariantInit(&value);
        std::string text;
        if (SUCCEEDED(m_item.GetProperty(id, &value))) {
            const CBrokerProperty property(&value);
            // The first GetText call only asks for the size, which includes the terminator. A text
            // of 4 characters needs 5, and the resize cuts the string back to 4 so that no null
            // character reaches the UTF-8 text.
            ULONG needed = 0;
            property.GetText(nullptr, 0, &needed);
            std::u16string wide(needed, u'\0');
            if (needed > 0 && SUCCEEDED(property.GetText(wide.data(), needed, &needed))) {
                wide.resize(needed > 0 ? needed - 1 : 0);
                text = platform::utf16ToUtf8(wide);
            }
        }
        VariantClear(&value);
        return text;
    }

private:
    CBrokerNotification m_item;
};

class BrokerDialogObject final : public IFileDlgObject {
public:
    HRESULT Create() { return m_dialog.Create(nullptr); }

    void SetString(DWORD id, const std::string& text) override {
        // The converted string is a temporary that lives until SetText returns, so its pointer is
        // valid for the whole call.
        m_dialog.SetText(id, platform::utf8ToUtf16(text).c_str());
    }
    void SetDword(DWORD id, DWORD value) override {
        m_dialog.SetInteger(id, static_cast<LONG>(value));
    }
    void SetRect(DWORD id, const RECT& rect) override { m_dialog.SetRect(id, rect); }
    BOOL GetDword(DWORD id, DWORD& value) override {
        return SUCCEEDED(m_dialog.GetInteger(id, &value)) ? TRUE : FALSE;
    }
    BOOL GetRect(DWORD id, RECT& rect) override {
        return SUCCEEDED(m_dialog.GetRect(id, &rect)) ? TRUE : FALSE;
    }
    LONG Show(HWND owner) override { return m_dialog.Run(owner, 0); }
    std::vector<std::unique_ptr<IFileDlgResultItem>> Results() override {
        std::vector<std::unique_ptr<IFileDlgResultItem>> items;
        IEnumMoniker** holder = nullptr;
        // A failure here gives an empty list, which looks the same to the caller as a dialog
        // without results.
        if (FAILED(m_dialog.GetResults(1, &holder)) || holder == nullptr) return items;
        // The block's enumerator and each record's moniker are this caller's to release.
        const auto enumerator = platform::com::ComPtr<IEnumMoniker>::adopt(*holder);
        // Takes one record per pass until none comes. The HRESULT is not needed: both variables
        // start empty in each pass, so a failed call ends the loop as well.
        for (;;) {
            BrokerResultRecord* record = nullptr;
            ULONG fetched = 0;
            CBrokerDialog::NextResults(holder, 1, &record, &fetched);
            if (fetched == 0 || record == nullptr) break;
            // The moniker's reference is taken over before the record is freed, since
            // CoTaskMemFree releases memory but no interface held in it.
            const auto moniker = platform::com::ComPtr<IMoniker>::adopt(record->moniker);
            CoTaskMemFree(record);
            items.push_back(std::make_unique<BrokerResultItem>(moniker.get()));
        }
        // NextResults reads the enumerator through this block on every pass, so it is freed only
        // after the loop. The enumerator itself is released when the function returns.
        CoTaskMemFree(holder);
        return items;
    }

private:
    CBrokerDialog m_dialog;
};

}  // namespace

CBrokerFileDialogBinding::~CBrokerFileDialogBinding() { Release(); }

BOOL CBrokerFileDialogBinding::Init() {
    if (m_started) return TRUE;
    const HRESULT hr = BrokerStart();
    // Only S_OK counts as a start that Release must undo. Another success code, such as S_FALSE,
    // still returns TRUE but leaves m_started false, so BrokerStop is not called for it.
    m_started = hr == S_OK;
    return SUCCEEDED(hr) ? TRUE : FALSE;
}

void CBrokerFileDialogBinding::Release() {
    // Clearing the flag below lets the destructor call this again after an explicit Release
    // without a second BrokerStop.
    if (!m_started) return;
    BrokerStop();
    m_started = false;
}

std::unique_ptr<IFileDlgObject> CBrokerFileDialogBinding::CreateDialogObject() {
    auto dialog = std::make_unique<BrokerDialogObject>();
    // Callers get nullptr, never a wrapper without its component object. The broker is not started
    // here, as that is left to Init.
    if (FAILED(dialog->Create())) return nullptr;
    return dialog;
}

}  // namespace pressroom
