/*
 * Lets code that takes an IMessageData run against real filter rules without a store, a server or
 * a product core. The validity, visibility and online calls all go to one public filter object, so
 * a test sets that object up first and then passes this one to the code under test. The other
 * overrides ignore their input and give fixed answers, mostly false, null, zero or empty.
 */
#pragma once
// An IMessageData for tests: the validity and visibility tests come from a real CMsgFilter,
// everything else answers nothing.
#include "messaging/interfaces.h"
#include "msg_filter.h"

namespace messaging_test {

class FilterMessageData : public IMessageData {
public:
    // The only state here. It is public so that a test can prepare it directly, and changes show
    // in the next forwarded call.
    VTRQMX::CMsgFilter filter;

    bool IsMessageValid(const XmlNode& message, std::optional<std::int64_t> now) override {
        return filter.IsMessageValid(message, now);
    }
    bool IsMessageVisible(const XmlNode& message) override {
        return filter.IsMessageVisible(message);
    }

    // False leaves the document as the caller passed it; the same goes for the buffers and sizes
    // of the getters below.
    bool OpenStore(XmlDocument&) override { return false; }
    bool GetLoadedDocument(XmlDocument&) override { return false; }
    void Reserved(std::int32_t) override {}
    // Answers true, unlike its neighbours, so a caller that checks it can go on.
    bool Initialize() override { return true; }
    bool Retrieve(bool, std::int32_t) override { return false; }
    IQMXCore* CreateCore(const CoreStartValues&) override { return nullptr; }
    // Deletes nothing, so the object may live on the stack or as a member; whoever made it
    // destroys it.
    void Release() override {}
    bool GetPolicyValue(const char*, char*, DWORD*) override { return false; }
    bool SetPolicyValue(const char*, const char*, bool) override { return false; }
    void TrackMessage(const char*, const char*, const char*) override {}
    bool IsMessageTracked(const char*, const char*, const char*) override { return false; }
    void SetMessageCustomData(const char*, const char*, const char*) override {}
    bool IsExchangeInProgress() override { return false; }
    WQMXCoreBase* GetCoreBase() override { return nullptr; }
    void SelectCache(bool) override {}
    void CountLaunch() override {}
    WStringEx GetFilePath(const char*) override { return WStringEx(); }
    bool GetStoreFolder(char*, DWORD*) override { return false; }
    XmlNodeList SelectByAttribute(const XmlNodeList&, const char*, const char*) override {
        return {};
    }
    XmlNodeList GetMessages(const char*, bool, const XmlDocument*, const char*) override {
        return {};
    }
    bool SelectPushMessage(XmlNodeList&, std::int32_t, bool) override { return false; }
    void SetDoNotDisplay(const char*) override {}
    bool GetContentAttribute(const XmlNode&, const char*, const char*, char*, DWORD*) override {
        return false;
    }
    bool GetPreferredContentAttribute(const XmlNode&, const char*, char*, DWORD*) override {
        return false;
    }
    XmlNodeList SelectByContext(const XmlNodeList&, const char*) override { return {}; }
    std::int32_t CountMessages(const char*, bool) override { return 0; }
    void SetBackgroundRetrieval(bool) override {}
    void Communicate(ExchangeResult& result, bool, bool, bool, bool, bool) override {
        // Overwrites the caller's result, so an earlier success can't pass for the outcome of this
        // call.
        result = ExchangeResult(ExchangeResult::kUnknownError);
    }
    bool GetCommonMessagesFolder(WStringEx&) override { return false; }
    bool GetMessagesFolder(WStringEx&, bool) override { return false; }
    bool ScheduleAutoUpdate(const XmlNode&, bool, std::int32_t) override { return false; }
    // Setter and getter share the filter's online state, so what is set here is also what the
    // filter itself works with.
    bool SetOnline(bool online) override { return filter.SetOnline(online); }
    bool IsOnline() override { return filter.GetOnline(); }
    void RefreshProductManifest() override {}
    void SetApplicationContext(const char*) override {}
    WStringEx GetApplicationContext() override { return WStringEx(); }
};

}  // namespace messaging_test
