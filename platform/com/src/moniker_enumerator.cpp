#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "platform/com/moniker.h"

namespace {

// The monikers with one reference each, shared by an enumerator and its clones.
class MonikerList {
public:
    explicit MonikerList(std::vector<IMoniker*> monikers) : m_monikers(std::move(monikers)) {
        for (IMoniker* moniker : m_monikers) moniker->AddRef();
    }
    ~MonikerList() {
        for (IMoniker* moniker : m_monikers) moniker->Release();
    }
    MonikerList(const MonikerList&) = delete;
    MonikerList& operator=(const MonikerList&) = delete;

    const std::vector<IMoniker*>& monikers() const { return m_monikers; }

private:
    std::vector<IMoniker*> m_monikers;
};

class MonikerEnumerator final : public IEnumMoniker {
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
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override {
        const ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }

    HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) override {
        if (fetched != nullptr) *fetched = 0;
        if (monikers == nullptr || (fetched == nullptr && count != 1)) return E_POINTER;
        const auto& all = m_list->monikers();
        ULONG given = 0;
        for (; given < count && m_position < all.size(); ++given, ++m_position) {
            all[m_position]->AddRef();
            monikers[given] = all[m_position];
        }
        if (fetched != nullptr) *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        const std::size_t left = m_list->monikers().size() - m_position;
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
    ~MonikerEnumerator() = default;

    std::atomic<ULONG> m_references{1};
    std::shared_ptr<const MonikerList> m_list;
    std::size_t m_position;
};

}  // namespace

namespace platform::com {

HRESULT createMonikerEnumerator(std::span<IMoniker* const> monikers, IEnumMoniker** enumerator) {
    if (enumerator == nullptr) return E_POINTER;
    *enumerator = nullptr;
    if (std::find(monikers.begin(), monikers.end(), nullptr) != monikers.end()) return E_INVALIDARG;
    try {
        auto list = std::make_shared<const MonikerList>(
            std::vector<IMoniker*>(monikers.begin(), monikers.end()));
        *enumerator = new MonikerEnumerator(std::move(list), 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace platform::com
