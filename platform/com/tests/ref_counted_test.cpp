#include "platform/com/ref_counted.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/com/unknown.h"

namespace {

inline constexpr IID kIidOther = {0x6b1f0a52, 0x3c1d, 0x4e0b, {0x9a, 0x41, 1, 2, 3, 4, 5, 6}};

class IFirst : public IUnknown {
public:
    virtual int first() = 0;

protected:
    ~IFirst() = default;
};

class IOther : public IUnknown {
public:
    virtual int answer() = 0;

protected:
    ~IOther() = default;
};

// Two interfaces on one count; tells its owner when it goes.
class Probe final : public platform::com::RefCounted<IFirst, IOther> {
public:
    explicit Probe(std::atomic<int>& deletions) : m_deletions(deletions) {}
    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (riid == kIidOther) {
            *out = static_cast<IOther*>(this);
        } else {
            *out = static_cast<IFirst*>(this);
        }
        AddRef();
        return S_OK;
    }
    int first() override { return 1; }
    int answer() override { return 42; }

private:
    ~Probe() override { ++m_deletions; }
    std::atomic<int>& m_deletions;
};

// An interface of the system's own that counts in a signed integer and whose caller takes the
// first reference.
class ISigned {
public:
    virtual std::int32_t AddRef() = 0;
    virtual std::int32_t Release() = 0;

protected:
    virtual ~ISigned() = default;
};

class SignedProbe final : public platform::com::RefCounted<ISigned> {
public:
    explicit SignedProbe(bool& deleted) : RefCounted(0), m_deleted(deleted) {}

private:
    ~SignedProbe() override { m_deleted = true; }
    bool& m_deleted;
};

TEST(RefCounted, InterfacesShareOneCountAndTheLastReleaseDeletes) {
    std::atomic<int> deletions{0};
    auto* probe = new Probe(deletions);  // the creator's reference
    void* other = nullptr;
    ASSERT_EQ(probe->QueryInterface(kIidOther, &other), S_OK);
    EXPECT_EQ(static_cast<IOther*>(other)->answer(), 42);
    EXPECT_EQ(static_cast<IFirst*>(probe)->AddRef(), 3u);
    EXPECT_EQ(static_cast<IOther*>(other)->Release(), 2u);
    EXPECT_EQ(probe->Release(), 1u);
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(static_cast<IOther*>(other)->Release(), 0u);
    EXPECT_EQ(deletions, 1);

    bool deleted = false;
    auto* signed_probe = new SignedProbe(deleted);
    static_assert(std::is_same_v<SignedProbe::Count, std::int32_t>);
    EXPECT_EQ(signed_probe->AddRef(), 1);
    EXPECT_EQ(signed_probe->Release(), 0);
    EXPECT_TRUE(deleted);
}

// Threads take and drop references of their own at once and drop their last ones in any order:
// a lost update either leaks the object or deletes it under a holder (ASan reports both).
TEST(RefCounted, CountIsSafeAcrossThreadsAndDeletesExactlyOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    for (int trial = 0; trial < 5; ++trial) {
        SCOPED_TRACE(trial);
        std::atomic<int> deletions{0};
        auto* probe = new Probe(deletions);
        for (int n = 0; n < kThreads; ++n) probe->AddRef();  // one per thread, taken here
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int n = 0; n < kThreads; ++n) {
            threads.emplace_back([&go, probe] {
                while (!go.load()) std::this_thread::yield();
                for (int round = 0; round < kRounds; ++round) {
                    static_cast<IFirst*>(probe)->AddRef();
                    static_cast<IOther*>(probe)->Release();
                }
                probe->Release();
            });
        }
        EXPECT_EQ(probe->Release(), static_cast<ULONG>(kThreads));  // the creator's goes first
        go = true;
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(deletions, 1);
    }
}

}  // namespace
