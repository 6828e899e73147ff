// Plug-in clients and plug-ins: a client offers each message to its plug-ins before (phase 1)
// and after (phase 2) the window's own processing.
#include <algorithm>

#include "pressroom/widgetkit.h"

WWndPlugInClient::WWndPlugInClient() = default;

// The client owns the plug-ins still in its list, so they must have been made with new. PreUnPlug
// runs before the back pointer is cleared and the plug-in deleted.
WWndPlugInClient::~WWndPlugInClient() {
    for (WWndPlugIn* plug_in : m_plug_ins) {
        plug_in->PreUnPlug();
        plug_in->m_client = nullptr;
        delete plug_in;
    }
}

// A plug-in that is already listed is ignored; listed twice, it would be deleted twice by the
// destructor. The client is set before PrePlug runs, so that PrePlug can already ask for it.
void WWndPlugInClient::AddPlugIn(WWndPlugIn* plug_in, int) {
    if (plug_in == nullptr || std::ranges::find(m_plug_ins, plug_in) != m_plug_ins.end()) return;
    plug_in->m_client = this;
    plug_in->PrePlug();
    m_plug_ins.push_back(plug_in);
}

// The plug-in is taken out but not deleted: ownership goes back to the caller.
void WWndPlugInClient::RemovePlugIn(WWndPlugIn* plug_in) {
    const auto found = std::ranges::find(m_plug_ins, plug_in);
    if (found == m_plug_ins.end()) return;
    plug_in->PreUnPlug();
    plug_in->m_client = nullptr;
    m_plug_ins.erase(found);
}

// The first plug-in that handles the message ends the loop, and m_pass_on stays as the caller set
// it. It is cleared when none did.
LRESULT WWndPlugInClient::PLGINWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // A copy: a plug-in may remove itself while it handles the message.
    const std::vector<WWndPlugIn*> plug_ins = m_plug_ins;
    for (WWndPlugIn* plug_in : plug_ins) {
        if (!plug_in->PLGINCanHandleMessage(message)) continue;
        LRESULT result = 0;
        if (plug_in->PLGINHandlePreTrapMessage(message, wparam, lparam, result)) return result;
    }
    m_pass_on = 0;
    return 0;
}

// Unlike PLGINWindowProc, this doesn't ask PLGINCanHandleMessage first. Phase 1 stops at the first
// plug-in that handles the message; phase 2 reaches them all, and each may change the result.
BOOL WWndPlugInClient::PLGINWndProcHelper(UINT message, WPARAM wparam, LPARAM lparam,
                                          LRESULT& result, UINT phase) {
    const std::vector<WWndPlugIn*> plug_ins = m_plug_ins;
    if (phase == 1) {
        for (WWndPlugIn* plug_in : plug_ins)
            if (plug_in->PLGINHandlePreTrapMessage(message, wparam, lparam, result)) return TRUE;
        return FALSE;
    }
    if (phase == 2)
        for (WWndPlugIn* plug_in : plug_ins)
            plug_in->PLGINHandlePostTrapMessage(message, wparam, lparam, result);
    return FALSE;
}

CWnd* WWndPlugInClient::PLGINClientWindow() { return dynamic_cast<CWnd*>(this); }

WWndPlugIn::WWndPlugIn() = default;

WWndPlugIn::~WWndPlugIn() = default;

CWnd* WWndPlugIn::GetClient() const {
    return m_client != nullptr ? m_client->PLGINClientWindow() : nullptr;
}

BOOL WWndPlugIn::PLGINCanHandleMessage(UINT) { return FALSE; }

void WWndPlugIn::PLGINHandlePostTrapMessage(UINT, WPARAM, LPARAM, LRESULT&) {}

void WWndPlugIn::PrePlug() {}

void WWndPlugIn::PreUnPlug() {}

BOOL WWndPlugIn::PLGINHandlePreTrapMessage(UINT, WPARAM, LPARAM, LRESULT&) { return FALSE; }

void WidgetKitInitModule() {}
