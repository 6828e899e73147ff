/*
 * Exercises bind contexts and the moniker enumerator mainly through reference counts. The helper
 * objects live on the test's stack and start at one reference, so a higher count shows what the
 * context or enumerator holds, or what it handed out and the test has not yet released. The bind
 * context tests each create a context of their own and release it at the end. The enumerator test
 * is one long sequence in which every call depends on the position left by the calls before it, so
 * its steps cannot be reordered.
 */
#include "platform/com/moniker.h"

#include <gtest/gtest.h>

#include <array>

#include "testing/counted_object.h"

namespace {

using Counted = testing_support::CountedObject;

// A moniker that is nothing but its reference count.
class NamedMoniker final : public IMoniker {
public:
    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (riid != IID_IUnknown && riid != IID_IMoniker) return E_NOINTERFACE;
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    // Reaching zero deletes nothing, because the monikers are elements of an array on the test's
    // stack; the count is only there to be compared.
    ULONG Release() override { return --references; }
    HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream*) override { return E_NOTIMPL; }
    HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
    HRESULT GetSizeMax(std::uint64_t*) override { return E_NOTIMPL; }
    HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker**) override { return E_NOTIMPL; }
    HRESULT ComposeWith(IMoniker*, BOOL, IMoniker**) override { return E_NOTIMPL; }
    HRESULT Enum(BOOL, IEnumMoniker**) override { return E_NOTIMPL; }
    // Equality is identity here: two separate instances compare as different even though they hold
    // the same state.
    HRESULT IsEqual(IMoniker* other) override { return other == this ? S_OK : S_FALSE; }
    HRESULT Hash(DWORD*) override { return E_NOTIMPL; }
    HRESULT IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return S_FALSE; }
    HRESULT GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return E_NOTIMPL; }
    HRESULT Inverse(IMoniker**) override { return E_NOTIMPL; }
    HRESULT CommonPrefixWith(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
    HRESULT RelativePathTo(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR*) override { return E_NOTIMPL; }
    HRESULT ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**) override {
        return E_NOTIMPL;
    }
    HRESULT IsSystemMoniker(DWORD*) override { return E_NOTIMPL; }

    // Starts at one for the test's own reference, so a moniker nobody else holds reads 1 rather
    // than 0.
    ULONG references = 1;
};

TEST(BindContext, HoldsBoundObjectsAndParametersUntilReleased) {
    Counted bound, param, replacement;
    IBindCtx* context = nullptr;
    ASSERT_EQ(CreateBindCtx(0, &context), S_OK);

    ASSERT_EQ(context->RegisterObjectBound(&bound), S_OK);
    // Registering the same object twice takes two references, 1 + 2 = 3, and one revoke gives back
    // just one of them. The second registration is still there when the context is released, which
    // brings the count from 2 to 1.
    ASSERT_EQ(context->RegisterObjectBound(&bound), S_OK);
    EXPECT_EQ(bound.references, 3u);
    EXPECT_EQ(context->RevokeObjectBound(&bound), S_OK);
    EXPECT_EQ(bound.references, 2u);

    char16_t key[] = u"Dialog";
    // Differs from the first key only in the case of its first letter; the lookups below expect it
    // to be unknown, so keys are matched case-sensitively.
    char16_t other_key[] = u"dialog";
    ASSERT_EQ(context->RegisterObjectParam(key, &param), S_OK);
    ASSERT_EQ(context->RegisterObjectParam(key, &replacement), S_OK);
    EXPECT_EQ(param.references, 1u) << "a key registered again lets the old object go";
    IUnknown* found = nullptr;
    ASSERT_EQ(context->GetObjectParam(key, &found), S_OK);
    EXPECT_EQ(found, &replacement);
    // GetObjectParam hands out a reference of its own. Without this release the replacement would
    // end at 2 instead of 1.
    found->Release();
    EXPECT_EQ(context->GetObjectParam(other_key, &found), E_FAIL);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(context->RevokeObjectParam(other_key), S_FALSE);

    EXPECT_EQ(context->Release(), 0u);
    EXPECT_EQ(bound.references, 1u);
    EXPECT_EQ(replacement.references, 1u);
}

TEST(BindContext, RefusesWhatItCannotDo) {
    // A non-null starting value, never dereferenced, makes the null check below meaningful: it
    // passes only if the failing call wrote the pointer.
    IBindCtx* context = reinterpret_cast<IBindCtx*>(1);
    EXPECT_EQ(CreateBindCtx(1, &context), E_INVALIDARG);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(CreateBindCtx(0, nullptr), E_POINTER);

    ASSERT_EQ(CreateBindCtx(0, &context), S_OK);
    Counted never_bound;
    EXPECT_EQ(context->RevokeObjectBound(&never_bound), MK_E_NOTBOUND);
    IRunningObjectTable* table = reinterpret_cast<IRunningObjectTable*>(1);
    EXPECT_EQ(context->GetRunningObjectTable(&table), E_NOTIMPL);
    EXPECT_EQ(table, nullptr);
    context->Release();
}

TEST(BindContext, BindOptionsCopyOnlyWhatBothSidesKnow) {
    IBindCtx* context = nullptr;
    ASSERT_EQ(CreateBindCtx(0, &context), S_OK);
    // The fields are filled with junk so that the defaults read back must have been written by
    // GetBindOptions.
    BIND_OPTS options{sizeof(BIND_OPTS), 0xAA, 0xBB, 0xCC};
    ASSERT_EQ(context->GetBindOptions(&options), S_OK);
    EXPECT_EQ(options.grfFlags, 0u);
    EXPECT_EQ(options.grfMode, STGM_READWRITE);

    // The size of 8 covers cbStruct and grfFlags, four bytes each. The flags value 7 is therefore
    // taken, while the 99 given for grfMode lies beyond the declared size and the mode stays
    // STGM_READWRITE.
    BIND_OPTS shorter{8, 7, 99, 99};  // knows only the flags
    ASSERT_EQ(context->SetBindOptions(&shorter), S_OK);
    BIND_OPTS read{sizeof(BIND_OPTS), 0, 0, 0};
    ASSERT_EQ(context->GetBindOptions(&read), S_OK);
    EXPECT_EQ(read.cbStruct, sizeof(BIND_OPTS));
    EXPECT_EQ(read.grfFlags, 7u);
    EXPECT_EQ(read.grfMode, STGM_READWRITE);
    context->Release();
}

TEST(MonikerEnumerator, HandsOutEachMonikerWithAReference) {
    std::array<NamedMoniker, 3> items;
    const std::array<IMoniker*, 3> list = {&items[0], &items[1], &items[2]};
    IEnumMoniker* enumerator = nullptr;
    ASSERT_EQ(platform::com::createMonikerEnumerator(list, &enumerator), S_OK);
    for (const auto& item : items) EXPECT_EQ(item.references, 2u);

    std::array<IMoniker*, 2> out{};
    ULONG fetched = 0;
    ASSERT_EQ(enumerator->Next(2, out.data(), &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(out[0], &items[0]);
    EXPECT_EQ(items[0].references, 3u);
    for (IMoniker* moniker : out) moniker->Release();

    // The clone is taken after two of three monikers were fetched, so it also starts at the third.
    // Moving the original to its end afterwards must not move the clone.
    IEnumMoniker* clone = nullptr;
    ASSERT_EQ(enumerator->Clone(&clone), S_OK);
    // Two are asked for and one is left: the call reports S_FALSE with a count of 1, and only
    // out[0] carries a new reference to release.
    ASSERT_EQ(enumerator->Next(2, out.data(), &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(out[0], &items[2]);
    out[0]->Release();
    EXPECT_EQ(enumerator->Skip(1), S_FALSE);
    EXPECT_EQ(enumerator->Release(), 0u);

    // The clone kept its own position and the monikers.
    EXPECT_EQ(items[2].references, 2u);
    ASSERT_EQ(clone->Next(1, out.data(), nullptr), S_OK);
    EXPECT_EQ(out[0], &items[2]);
    out[0]->Release();
    ASSERT_EQ(clone->Reset(), S_OK);
    // After the reset three monikers are available, so the refusal comes from the null count: a
    // caller asking for more than one could not learn how many it got. The final counts of 1 also
    // show that no reference was handed out here.
    EXPECT_EQ(clone->Next(2, out.data(), nullptr), E_POINTER);
    EXPECT_EQ(clone->Release(), 0u);
    for (const auto& item : items) EXPECT_EQ(item.references, 1u);
}

}  // namespace
