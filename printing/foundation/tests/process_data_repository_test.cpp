/*
 * Tests the table of object pointers shared by the modules of one process. Two repositories stand
 * in for two modules: what one sets the other gets, and the table goes when both are gone.
 * Reference counts are followed at each step, because a slot owns one reference and each
 * successful get hands out another.
 */
#include "foundation/process_data_repository.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using foundation::ProcessDataRepository;

// Starts with the test's own reference and does not delete itself at zero, since it lives on the
// stack and its count is read afterwards.
class Counted final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (!(riid == IID_IUnknown)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    ULONG references = 1;
};

TEST(ProcessDataRepository, ModulesShareOneTableThatGoesWithTheLast) {
    Counted object;
    {
        ProcessDataRepository first;   // one module
        ProcessDataRepository second;  // another module of the same process
        ASSERT_TRUE(first.attached());
        EXPECT_EQ(second.attachedModules(), 2);

        EXPECT_EQ(first.Get(-1), nullptr);
        // Returns the slot's earlier content, here nothing, and takes a reference for the slot: 1
        // becomes 2.
        EXPECT_EQ(first.Set(&object, -1), nullptr);
        EXPECT_EQ(object.references, 2u);
        IUnknown* got = second.Get(-1);
        EXPECT_EQ(got, &object);
        EXPECT_EQ(object.references, 3u);
        got->Release();

        // Indexes just outside the usable range, and the lowest INT, whose negation does not fit
        // in an INT. Refused calls return null and must take no reference, hence the count of 2
        // after the loop.
        for (const INT index :
             {0, 1, ProcessDataRepository::kPositiveSlots,
              -ProcessDataRepository::kNegativeSlots - 1, std::numeric_limits<INT>::min()}) {
            SCOPED_TRACE(index);
            EXPECT_EQ(first.Get(index), nullptr);
            EXPECT_EQ(first.Set(&object, index), nullptr);
        }
        EXPECT_EQ(object.references, 2u);
        EXPECT_EQ(first.Set(nullptr, -ProcessDataRepository::kNegativeSlots), nullptr);

        // The previous content comes back with the slot's reference.
        IUnknown* previous = second.Set(nullptr, -1);
        EXPECT_EQ(previous, &object);
        // The slot's reference now belongs to the caller, so releasing it leaves only the test's
        // own.
        previous->Release();
        EXPECT_EQ(object.references, 1u);

        second.EnterLock();
        second.LeaveLock();
    }
    // Both repositories are gone, so this one starts a new table with a count of one.
    ProcessDataRepository fresh;
    EXPECT_EQ(fresh.attachedModules(), 1);
    EXPECT_EQ(fresh.Get(-1), nullptr);
}

}  // namespace
