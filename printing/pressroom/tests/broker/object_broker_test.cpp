/*
 * Runs the broker, its dialog wrapper and its notification reader against a scripted file-dialog
 * component registered in this process. BrokerStart caches the component's class objects and puts
 * one bind context into a repository slot shared by the process; dialogs then create component
 * objects, send them properties and run them, and results come back as monikers read one property
 * at a time. The tests judge this from outside, by the component's counters and call log and by
 * reference counts. The repository has to be running before the broker starts.
 */
#include "ui/object_broker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../file_dialog_component_support.h"
#include "fdcomponent/script.h"
#include "foundation/module_state.h"
#include "platform/base/text.h"
#include "platform/com/class_table.h"
#include "ui/broker_file_dialog.h"

namespace pressroom {
namespace {

// A caller's sink: records what it was told and holds no one.
class RecordingSink final : public INotifyConnection {
public:
    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (riid != IID_IUnknown && riid != IID_INotifyConnection) return E_NOINTERFACE;
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    // Never deletes, since the sink lives on the test's stack. The count starts at 1 for the test
    // itself, so a return to 1 shows that every user has let go.
    ULONG Release() override { return --references; }
    HRESULT GetProperty(DWORD, DWORD, DWORD, DWORD, VARIANT*) override { return E_NOTIMPL; }
    HRESULT Slot5() override { return E_NOTIMPL; }
    HRESULT Advise(std::uintptr_t key, DWORD flags, IUnknown* peer) override {
        calls.push_back({true, key, flags, peer != nullptr});
        return S_OK;
    }
    HRESULT Unadvise(std::uintptr_t key, DWORD flags) override {
        calls.push_back({false, key, flags, false});
        return S_OK;
    }

    struct Call {
        bool advise;
        std::uintptr_t key;
        DWORD flags;
        bool with_peer;
    };
    std::vector<Call> calls;
    ULONG references = 1;
};

// An enumerator over another that claims `extra` more monikers than it hands out, as a faulty
// one might; it lives on the test's stack.
class OverclaimingEnumerator final : public IEnumMoniker {
public:
    // Borrows the inner enumerator without taking a reference, so the inner one must outlive this
    // object.
    OverclaimingEnumerator(IEnumMoniker* inner, ULONG extra) : m_inner(inner), m_extra(extra) {}
    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (riid != IID_IUnknown && riid != IID_IEnumMoniker) return E_NOINTERFACE;
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) override {
        // Passes the inner result on unchanged and falsifies only the count: with an extra of 3,
        // one moniker handed out is reported as 4. The caller must pass a count to write to, as it
        // is added to unconditionally.
        const HRESULT hr = m_inner->Next(count, monikers, fetched);
        *fetched += m_extra;
        return hr;
    }
    HRESULT Skip(ULONG count) override { return m_inner->Skip(count); }
    HRESULT Reset() override { return m_inner->Reset(); }
    HRESULT Clone(IEnumMoniker**) override { return E_NOTIMPL; }

private:
    IEnumMoniker* m_inner;
    ULONG m_extra;
};

using file_dialog_component::queried;

// Returns the calls the component object has recorded, one per line, or a placeholder when it
// keeps no record, so a comparison fails with readable text instead of a crash.
std::string logOf(IUnknown* object) {
    auto* record =
        queried<fdcomponent::IFileDialogRecord>(object, fdcomponent::IID_IFileDialogRecord);
    if (record == nullptr) return "(no record)";
    BSTR text = nullptr;
    record->Log(&text);
    record->Release();
    std::string log = platform::utf16ToUtf8(std::u16string(text, SysStringLen(text)));
    SysFreeString(text);
    return log;
}

// The component loaded as a client would load it, its two class objects registered in this
// process; the process's foundation state (with the data repository) started.
class ObjectBroker : public ::testing::Test {
protected:
    // The repository starts first because the broker keeps its bind context there. The class
    // pointers are read only after registration and are borrowed, with no reference taken.
    void SetUp() override {
        foundation::foundationModule().start();
        m_component.Register();
        dialog_class = m_component.dialog_class;
        companion_class = m_component.companion_class;
    }
    // Undoes SetUp in reverse, with the broker stopped while the class registration and the
    // repository still exist. Some tests have stopped the broker already, so a second stop has to
    // do no harm.
    void TearDown() override {
        BrokerStop();
        m_component.Revoke();
        foundation::foundationModule().stop();
    }

    // Gives null when the slot is empty, otherwise a pointer with a reference that the caller must
    // release. The repository must be running.
    static IUnknown* bindContext() {
        return foundation::foundationModule().repository()->Get(kBindContextSlot);
    }

    fdcomponent::IFileDialogScript* dialog_class = nullptr;
    fdcomponent::IFileDialogScript* companion_class = nullptr;

private:
    file_dialog_component::Registered m_component;
};

// The file-dialog manager through the broker binding: the broker runs while the manager is
// bound, the chosen files come back with every character of their paths, a cancel says so.
TEST_F(ObjectBroker, TheFileDialogManagerShowsTheComponentThroughTheBroker) {
    dialog_class->AddResultPath(u"/home/user/r\u00E9sum\u00E9.prn");
    CBrokerFileDialogBinding binding;
    {
        // The manager sits in an inner scope so that its destructor has run before the last check
        // looks at the slot; the binding it refers to is declared outside and outlives it.
        CFileDlgManager manager(binding);
        ASSERT_TRUE(manager.Init());
        IUnknown* context = bindContext();
        ASSERT_NE(context, nullptr);
        context->Release();
        CFileDlgInParams in;
        in.SetString(kFileDlgRegistryKey, "Software\\Test\\FileOnDiskHistory\\");
        in.SetOptions(0x101CC00);
        CFileDlgOutParams out;
        EXPECT_TRUE(manager.Show(nullptr, in, out));
        ASSERT_EQ(out.GetFiles().size(), 1u);
        const CFileDlgOutParams::FileRecord& file = out.GetFiles()[0];
        EXPECT_EQ(file.kind, 1u);
        // Each accented letter takes two bytes in UTF-8, so this path is 23 bytes long, while the
        // component counts 21 characters.
        EXPECT_EQ(file.path, "/home/user/r\xC3\xA9sum\xC3\xA9.prn");
        EXPECT_EQ(file.values[0], 21);  // the path's length, as the component counts it
        EXPECT_EQ(out.GetOptions(), 0x101CC00u);

        dialog_class->SetRunResult(kFileDlgCancelled);
        EXPECT_FALSE(manager.Show(nullptr, in, out));
        // Each Show makes a dialog object of its own, the cancelled one included.
        EXPECT_EQ(dialog_class->ObjectsMade(), 2u);
    }
    // The manager let its binding go, and with it the broker it had started.
    EXPECT_EQ(bindContext(), nullptr);
}

TEST_F(ObjectBroker, OneBindContextAndOneFetchForTwoStarts) {
    ASSERT_EQ(BrokerStart(), S_OK);
    IUnknown* first = bindContext();
    ASSERT_NE(first, nullptr);
    // Another module of the process meets the broker's context in the shared slot.
    foundation::ProcessDataRepository other_module;
    // A start that finds the context in place answers S_FALSE, makes no second context and fetches
    // no class object again.
    EXPECT_EQ(BrokerStart(), S_FALSE);
    IUnknown* seen = other_module.Get(kBindContextSlot);
    EXPECT_EQ(seen, first);
    seen->Release();
    EXPECT_EQ(dialog_class->FetchCount(), 1u);
    EXPECT_EQ(companion_class->FetchCount(), 1u);
    // Starting fetches the companion's class object but makes no companion from it.
    EXPECT_EQ(companion_class->ObjectsMade(), 0u);

    // Dialogs come from the cached class object while the broker runs...
    CBrokerDialog cached;
    ASSERT_EQ(cached.Create(nullptr), S_OK);
    EXPECT_EQ(dialog_class->FetchCount(), 1u);

    // ...and from the class table once it is stopped, which empties the slot.
    BrokerStop();
    EXPECT_EQ(bindContext(), nullptr);
    CBrokerDialog later;
    ASSERT_EQ(later.Create(nullptr), S_OK);
    // One fetch came from the start and one from the dialog created after the stop, which no
    // longer had a cached class object to use.
    EXPECT_EQ(dialog_class->FetchCount(), 2u);
    EXPECT_EQ(dialog_class->ObjectsMade(), 2u);
    // The context the first start made is still alive for whoever holds it.
    EXPECT_EQ(first->Release(), 0u);
}

TEST_F(ObjectBroker, StartsRacingOnSeveralThreadsMakeOneContext) {
    std::vector<std::thread> threads;
    std::atomic<int> made{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&made] {
            // Only the start that makes the context answers S_OK, so the counter tells how many
            // contexts the eight threads made between them.
            if (BrokerStart() == S_OK) ++made;
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(dialog_class->FetchCount(), 1u);
    EXPECT_EQ(companion_class->FetchCount(), 1u);

    // Without the process's repository there is nowhere to keep a context.
    BrokerStop();
    foundation::foundationModule().stop();
    EXPECT_EQ(BrokerStart(), E_UNEXPECTED);
    // Started again so that TearDown finds the module running, as it does after the other tests.
    foundation::foundationModule().start();
}

TEST_F(ObjectBroker, CreateMakesOneObjectAndSetsTheInitialText) {
    CBrokerDialog dialog;
    // Before Create there is no component object to receive a property, so the setter fails.
    EXPECT_EQ(dialog.SetInteger(kPropertyOptionBits, 1), E_UNEXPECTED);
    ASSERT_EQ(dialog.Create(nullptr), S_OK);
    IFileDialogObject* made = dialog.object();
    EXPECT_EQ(dialog.Create(u"again"), S_FALSE);
    EXPECT_EQ(dialog.object(), made);
    EXPECT_EQ(dialog_class->ObjectsMade(), 1u);

    auto* record =
        queried<fdcomponent::IFileDialogRecord>(made, fdcomponent::IID_IFileDialogRecord);
    ASSERT_NE(record, nullptr);
    // One set in total proves that the second Create not only kept the object but also did not
    // send its text.
    EXPECT_EQ(record->SetCount(kPropertyInitialText), 1u);
    VARIANT value;
    ASSERT_EQ(record->LastSet(kPropertyInitialText, &value), S_OK);
    // Creating without a text still sets the property, with an empty value.
    EXPECT_EQ(value.vt, VT_EMPTY);
    record->Release();

    CBrokerDialog named;
    ASSERT_EQ(named.Create(u"report"), S_OK);
    CBrokerProperty text;
    // The holder's own variant receives the answer, so the holder clears it when it goes out of
    // scope.
    ASSERT_EQ(named.GetProperty(kPropertyInitialText, text.variant()), S_OK);
    char16_t chars[8];
    ULONG needed = 0;
    ASSERT_EQ(text.GetText(chars, 8, &needed), S_OK);
    EXPECT_EQ(std::u16string(chars, needed), std::u16string(u"report") + u'\0');
}

TEST_F(ObjectBroker, RunHandsOverTheBindContextBeforeTheFirstRunOnly) {
    ASSERT_EQ(BrokerStart(), S_OK);
    dialog_class->SetRunResult(2);
    CBrokerDialog dialog;
    ASSERT_EQ(dialog.Create(nullptr), S_OK);
    // Creating the dialog does not hand the context over; that waits for the first Run.
    EXPECT_FALSE(dialog.bindContextGiven());
    EXPECT_EQ(dialog.Run(nullptr, 0x10), 2);
    EXPECT_EQ(dialog.Run(nullptr, 0x20), 2);
    EXPECT_TRUE(dialog.bindContextGiven());
    // Create sets the initial text (2200D), and the first Run sets the bind context (2201A) before
    // running. The second Run adds only its own line. The flags are logged in decimal, 0x10 as 16
    // and 0x20 as 32.
    EXPECT_EQ(logOf(dialog.object()), "set 2200D\nset 2201A\nrun 16\nrun 32\n");

    auto* record = queried<fdcomponent::IFileDialogRecord>(dialog.object(),
                                                           fdcomponent::IID_IFileDialogRecord);
    VARIANT given;
    ASSERT_EQ(record->LastSet(kPropertyBindContext, &given), S_OK);
    IUnknown* context = bindContext();
    EXPECT_EQ(given.vt, VT_UNKNOWN);
    EXPECT_EQ(given.punkVal, context);
    // The variant and the pointer fetched from the slot each hold a reference, so both have to be
    // released.
    VariantClear(&given);
    context->Release();
    record->Release();

    // Without a started broker there is nothing to hand over, and no dialog answers -1.
    BrokerStop();
    CBrokerDialog unbrokered;
    EXPECT_EQ(unbrokered.Run(nullptr, 0), -1);
    ASSERT_EQ(unbrokered.Create(nullptr), S_OK);
    unbrokered.Run(nullptr, 0);
    // The flag records an actual handover, so a run without a context leaves it false.
    EXPECT_FALSE(unbrokered.bindContextGiven());
}

TEST_F(ObjectBroker, TextsAreSentUnderTheIdsTheComponentKnows) {
    struct Case {
        DWORD id;
        DWORD sent;
    };
    const Case cases[] = {{0x2200B, 0x22024}, {0x33000, 0x22009}, {0x22012, 0x22012}};
    CBrokerDialog dialog;
    ASSERT_EQ(dialog.Create(nullptr), S_OK);
    auto* record = queried<fdcomponent::IFileDialogRecord>(dialog.object(),
                                                           fdcomponent::IID_IFileDialogRecord);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(dialog.SetText(c.id, "Dokument \xE9"), S_OK);
        // A translated id must not reach the component under its old number as well: text for
        // 0x2200B counts once under 0x22024 and not at all under 0x2200B.
        EXPECT_EQ(record->SetCount(c.id), c.sent == c.id ? 1u : 0u);
        EXPECT_EQ(record->SetCount(c.sent), 1u);
        VARIANT value;
        ASSERT_EQ(record->LastSet(c.sent, &value), S_OK);
        // Only wraps the variant to read it, so the test still has to clear the value itself
        // afterwards.
        CBrokerProperty property(&value);
        char16_t chars[16];
        ULONG needed = 0;
        ASSERT_EQ(property.GetText(chars, 16, &needed), S_OK);
        EXPECT_EQ(std::u16string(chars, needed), std::u16string(u"Dokument \u00E9") + u'\0');
        VariantClear(&value);
    }
    record->Release();
}

TEST_F(ObjectBroker, TypedPropertiesRoundTripThroughTheComponent) {
    CBrokerDialog dialog;
    ASSERT_EQ(dialog.Create(nullptr), S_OK);
    ASSERT_EQ(dialog.SetRect(0x22007, RECT{10, 20, 300, 400}), S_OK);
    RECT rect{};
    ASSERT_EQ(dialog.GetRect(0x22007, &rect), S_OK);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.bottom, 400);

    // A rectangle of three sides (12 bytes) is no rectangle.
    CBrokerProperty three;
    const LONG sides[3] = {1, 2, 3};
    ASSERT_EQ(three.SetArray(VT_I4, sides, 3), S_OK);
    // The component accepts and stores the short array as it is; the refusal comes from the
    // wrapper when the value is read as a rectangle.
    ASSERT_EQ(dialog.SetProperty(0x2201E, three.variant()), S_OK);
    EXPECT_EQ(dialog.GetRect(0x2201E, &rect), TYPE_E_TYPEMISMATCH);

    // The second option word reads with the first one combined in.
    ASSERT_EQ(dialog.SetInteger(kPropertyOptionBits, 0x1010), S_OK);
    ASSERT_EQ(dialog.SetInteger(kPropertyOptionBitsMore, 0x0200), S_OK);
    DWORD bits = 0;
    ASSERT_EQ(dialog.GetInteger(kPropertyOptionBitsMore, &bits), S_OK);
    // 0x1010 and 0x0200 combine to 0x1210, while the first word still reads as 0x1010 on its own.
    EXPECT_EQ(bits, 0x1210u);
    ASSERT_EQ(dialog.GetInteger(kPropertyOptionBits, &bits), S_OK);
    EXPECT_EQ(bits, 0x1010u);
    EXPECT_EQ(dialog.GetInteger(0x22014, &bits), TYPE_E_TYPEMISMATCH) << "never set: VT_EMPTY";
}

TEST_F(ObjectBroker, TheSinkIsConnectedForTheWrappersLifeOnly) {
    RecordingSink sink;
    std::uintptr_t key = 0;
    IFileDialogObject* object = nullptr;  // kept past the wrapper to read what it was told
    {
        CBrokerDialog dialog(nullptr, &sink);
        // The wrapper's address is the key of the connection, noted here because it is compared
        // after the wrapper is gone.
        key = reinterpret_cast<std::uintptr_t>(&dialog);
        // With a sink but no object yet there is nothing to connect; Create makes the connection.
        EXPECT_TRUE(sink.calls.empty());
        ASSERT_EQ(dialog.Create(nullptr), S_OK);
        ASSERT_EQ(sink.calls.size(), 1u);
        EXPECT_TRUE(sink.calls[0].advise);
        EXPECT_EQ(sink.calls[0].key, key);
        EXPECT_EQ(sink.calls[0].flags, kConnectSinkSide);
        EXPECT_TRUE(sink.calls[0].with_peer);
        EXPECT_EQ(sink.references, 2u);
        object = dialog.object();
        object->AddRef();
    }
    // Saved before the second wrapper adds its own lines to the same object's log.
    const std::string object_log = logOf(object);

    // A wrapper given both an object and a sink connects them at once.
    {
        CBrokerDialog given(object, &sink);
        // The first wrapper left two calls, its advise and its unadvise; this one adds a third at
        // once, and its destructor the fourth.
        EXPECT_EQ(sink.calls.size(), 3u);
        EXPECT_EQ(logOf(object), object_log + "advise 80000002 256\n");
    }
    EXPECT_EQ(sink.calls.size(), 4u);
    object->Release();
    // The connection is made before the initial text is set, and it is taken down by the wrapper's
    // destructor although the object lives on.
    EXPECT_EQ(object_log, "advise 80000002 256\nset 2200D\nunadvise 80000002 256\n");
    ASSERT_EQ(sink.calls.size(), 4u);
    EXPECT_FALSE(sink.calls[1].advise);
    EXPECT_EQ(sink.calls[1].key, key);
    EXPECT_EQ(sink.calls[1].flags, kConnectSinkSide);
    EXPECT_EQ(sink.references, 1u);
}

TEST_F(ObjectBroker, ResultsComeAsMonikersWhosePropertiesAreRead) {
    dialog_class->AddResultPath(u"/home/user/first.prn");
    dialog_class->AddResultPath(u"/home/user/r\u00E9sum\u00E9.prn");
    CBrokerDialog dialog;
    IEnumMoniker** holder = nullptr;
    // Results need a created object, and the next call shows that a first argument of 0 is refused
    // even with one.
    EXPECT_EQ(dialog.GetResults(1, &holder), E_UNEXPECTED);
    ASSERT_EQ(dialog.Create(nullptr), S_OK);
    EXPECT_EQ(dialog.GetResults(0, &holder), E_UNEXPECTED);
    ASSERT_EQ(dialog.GetResults(1, &holder), S_OK);
    ASSERT_NE(holder, nullptr);

    BrokerResultRecord* records[4] = {};
    ULONG fetched = 0;
    EXPECT_EQ(CBrokerDialog::NextResults(nullptr, 4, records, &fetched), E_UNEXPECTED);
    // Fewer monikers than asked for is a success of its own kind: S_FALSE with the true count,
    // here two of four.
    ASSERT_EQ(CBrokerDialog::NextResults(holder, 4, records, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(records[0]->spare1, 0u);
    EXPECT_EQ(records[0]->spare2, 0u);

    RecordingSink sink;
    const struct {
        const char* path;
        double size;
    } expected[] = {{"/home/user/first.prn", 20}, {"/home/user/r\xE9sum\xE9.prn", 21}};
    for (ULONG i = 0; i < fetched; ++i) {
        SCOPED_TRACE(i);
        IMoniker* item = records[i]->moniker;
        {
            // Scoped so that its destructor has disconnected before the item's log is read.
            CBrokerNotification notification(item, &sink);
            char* text = nullptr;
            ULONG length = 0;
            ASSERT_EQ(notification.GetText(fdcomponent::kItemPath, &text, &length), S_OK);
            EXPECT_EQ(std::string(text, length), expected[i].path);
            // The text is allocated for the caller, who frees it; its length leaves out any
            // terminator.
            CoTaskMemFree(text);
            LONG kind = 0;
            ASSERT_EQ(notification.GetInteger(fdcomponent::kItemKind, &kind), S_OK);
            EXPECT_EQ(kind, 1);
            double size = 0;
            ASSERT_EQ(notification.GetDouble(fdcomponent::kItemSize, &size), S_OK);
            EXPECT_EQ(size, expected[i].size);
            // The component is asked even though the type turns out wrong, which is why 10422
            // appears twice in the log below.
            EXPECT_EQ(notification.GetInteger(fdcomponent::kItemPath, &kind), TYPE_E_TYPEMISMATCH);
        }
        // Connected once on first use, and let go under the watched object's own cookie.
        EXPECT_EQ(logOf(item),
                  "advise 80000002 256\nproperty 10422\nproperty 10400\nproperty 10424\n"
                  "property 10422\nunadvise 80000001 256\n");
        // A record carries a reference to its moniker and is itself a separate allocation, so both
        // have to be let go.
        item->Release();
        CoTaskMemFree(records[i]);
    }
    EXPECT_EQ(sink.references, 1u);
    (*holder)->Release();
    // The holder is an allocated cell around the enumerator pointer, so it is freed only after the
    // enumerator has been released through it.
    CoTaskMemFree(holder);

    CBrokerNotification nothing(nullptr);
    LONG value = 0;
    EXPECT_EQ(nothing.GetInteger(fdcomponent::kItemKind, &value), E_UNEXPECTED);
}

// Records are made only for the monikers asked for and handed out, whatever the enumerator says.
TEST_F(ObjectBroker, AnEnumeratorsClaimOfMoreMonikersIsCut) {
    for (const char16_t* path : {u"/a.prn", u"/b.prn", u"/c.prn"})
        dialog_class->AddResultPath(path);
    CBrokerDialog dialog;
    ASSERT_EQ(dialog.Create(nullptr), S_OK);
    IEnumMoniker** holder = nullptr;
    ASSERT_EQ(dialog.GetResults(1, &holder), S_OK);
    OverclaimingEnumerator liar(*holder, 3);
    // NextResults takes the address of an enumerator pointer, so this local stands where the
    // holder would.
    IEnumMoniker* lying = &liar;
    struct Case {
        const char* name;
        ULONG count;
        HRESULT want;
        ULONG fetched;
    };
    // The cases share one enumerator and depend on their order, each going on where the last one
    // stopped. In the third, two monikers are handed out and five claimed; cutting the claim to
    // the four asked for would still leave two records without a moniker, so the answer has to be
    // two.
    const Case cases[] = {
        {"none asked for", 0, S_OK, 0},
        {"one of three", 1, S_OK, 1},
        {"four asked for, two left", 4, S_FALSE, 2},
        {"none left", 2, S_FALSE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrokerResultRecord* records[4] = {};
        // Starts at a value no case expects, so a call that leaves the count unwritten fails.
        ULONG fetched = 99;
        EXPECT_EQ(CBrokerDialog::NextResults(&lying, c.count, records, &fetched), c.want);
        ASSERT_EQ(fetched, c.fetched);
        for (ULONG i = 0; i < 4; ++i) {
            if (i >= fetched) {
                EXPECT_EQ(records[i], nullptr);
                continue;
            }
            ASSERT_NE(records[i]->moniker, nullptr);
            records[i]->moniker->Release();
            CoTaskMemFree(records[i]);
        }
    }
    (*holder)->Release();
    CoTaskMemFree(holder);
}

}  // namespace
}  // namespace pressroom
