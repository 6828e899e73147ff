#include "platform/com/com_ptr.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Counts its references; never deletes itself, so the test reads the count after the last one.
class Counted : public IUnknown {
public:
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++count; }
    ULONG Release() override { return --count; }
    ULONG count = 0;
};

TEST(ComPtr, EveryReferenceTakenIsReleasedOnce) {
    Counted object;
    {
        platform::com::ComPtr<Counted> held(&object);
        EXPECT_EQ(object.count, 1u);
        platform::com::ComPtr<Counted> copy = held;
        EXPECT_EQ(object.count, 2u);
        platform::com::ComPtr<Counted> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(object.count, 2u);
        moved = held;
        EXPECT_EQ(object.count, 2u);
        held.reset();
        EXPECT_FALSE(held);
        EXPECT_EQ(object.count, 1u);
        EXPECT_EQ(moved.get(), &object);
    }
    EXPECT_EQ(object.count, 0u);

    // An out-parameter's reference is adopted; one handed on leaves with detach.
    object.count = 1;
    auto adopted = platform::com::ComPtr<Counted>::adopt(&object);
    EXPECT_EQ(object.count, 1u);
    platform::com::ComPtr<IUnknown> queried;
    ASSERT_EQ(adopted->QueryInterface(IID_IUnknown, queried.putVoid()), S_OK);
    EXPECT_EQ(object.count, 2u);
    queried.put();  // a slot to fill again releases what it held
    EXPECT_EQ(object.count, 1u);
    Counted* handed = adopted.detach();
    EXPECT_EQ(handed, &object);
    EXPECT_EQ(object.count, 1u);
}

}  // namespace
