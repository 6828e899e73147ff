/*
 * Hands out a fixed list of monikers through IEnumMoniker. createMonikerEnumerator copies the
 * given pointers into a constant shared list, and an enumerator adds just its own position, so
 * clones share the list but advance independently.
 */
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/moniker.h"
#include "platform/com/ref_counted.h"

namespace {

using platform::com::ComPtr;

// The monikers with one reference each, shared by an enumerator and its clones.
using MonikerList = std::vector<ComPtr<IMoniker>>;

class MonikerEnumerator final : public platform::com::RefCounted<IEnumMoniker> {
public:
    MonikerEnumerator(std::shared_ptr<const MonikerList> list, std::size_t position)
        : m_list(std::move(list)), m_position(position) {}

    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (riid != IID_IUnknown && riid != IID_IEnumMoniker) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IEnumMoniker*>(this);
        return S_OK;
    }

    HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) override {
        if (fetched != nullptr) *fetched = 0;
        // The fetched count may be left out for a single moniker, because the result code alone
        // then tells whether one was delivered.
        if (monikers == nullptr || (fetched == nullptr && count != 1)) return E_POINTER;
        const MonikerList& all = *m_list;
        ULONG given = 0;
        // Each delivered pointer carries a reference the caller must release. With three monikers
        // and the position at 2, a request for two delivers one, moves the position to 3 and
        // returns S_FALSE.
        for (; given < count && m_position < all.size(); ++given, ++m_position)
            monikers[given] = ComPtr(all[m_position]).detach();
        if (fetched != nullptr) *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        // The position never passes the size, so this cannot wrap. Skipping 5 with 2 left stops at
        // the end and returns S_FALSE.
        const std::size_t left = m_list->size() - m_position;
        m_position += std::min<std::size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumMoniker** copy) override {
        if (copy == nullptr) return E_POINTER;
        *copy = new (std::nothrow) MonikerEnumerator(m_list, m_position);
        return *copy != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~MonikerEnumerator() override = default;

    std::shared_ptr<const MonikerList> m_list;
    std::size_t m_position;
};

}  // namespace

namespace platform::com {

HRESULT createMonikerEnumerator(std::span<IMoniker* const> monikers, IEnumMoniker** enumerator) {
    if (enumerator == nullptr) return E_POINTER;
    *enumerator = nullptr;
    // Nulls are refused before any reference is taken, so Next never delivers one. An empty span
    // is accepted.
    if (std::find(monikers.begin(), monikers.end(), nullptr) != monikers.end()) return E_INVALIDARG;
    try {
        auto list = std::make_shared<const MonikerList>(monikers.begin(), monikers.end());
        *enumerator = new MonikerEnumerator(std::move(list), 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace platform::com
