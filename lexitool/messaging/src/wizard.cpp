/*
 * Runs the modal wizard, driven by page commands and one window timer. RunQMXWizard builds it,
 * InitWizard must then succeed in loading the "setup" workflow, and DoModal runs the dialog.
 * OnQMXCommand moves the current workflow's index or swaps the workflow; GetCurrentStepContent
 * turns that position into an address and ShowStepContent loads it into the container's frame.
 * Each such load starts a time-out, and a step that does not report back sends the wizard to the
 * offline step list. The result code is shared: it answers the caller and also decides whether
 * conditional commands run.
 */
#include "wizard.h"

#include <cstdio>
#include <cstring>

#include "messaging_system.h"
#include "platform/base/text.h"
#include "platform/resources/resources.h"
#include "platform/ui/dialog.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "system_functions.h"
#include "trackers.h"

namespace {

using VTRQMX::QMXCommand;

constexpr DWORD kKeyBytes = 1024;
constexpr std::int32_t kNoContent = 6;
constexpr std::int32_t kContainerMissing = 1;

}  // namespace

// The bases are built before the members, so they take the constructor's arguments and not m_data
// or m_service, which have no value yet.
CQMXWizard::CQMXWizard(IQMX_UIService* service, IMessageData* data, HMODULE module, HWND owner)
    : CQMXHTMLDialog(service, service, kTemplateWizard, module, owner),
      CQMXPage(service, this, data),
      m_data(data),
      m_service(service) {
    SetPage(this);
}

// The window goes while this is still a whole CQMXWizard, so messages sent during its destruction
// find the overrides and the workflows still in place.
CQMXWizard::~CQMXWizard() { CQMXHTMLDialog::DestroyWindow(); }

// `result` gets the value the dialog ended with, while the return value is the page's result code:
// Close(kNoContent) ends the dialog with IDCANCEL and sets code 6. When preparation fails,
// `result` stays unwritten.
std::int32_t RunQMXWizard(const WizardStart& start, std::int32_t* result) {
    CQMXWizard wizard(start.service, start.data, start.module, start.owner);
    wizard.SetPageCommandObserver(start.observer);
    if (!wizard.InitWizard(start.mode)) return kWizardNotPrepared;
    const INT_PTR answer = wizard.DoModal();
    if (result != nullptr) *result = static_cast<std::int32_t>(answer);
    return wizard.GetResultCode();
}

bool CQMXWizard::IsOnline() { return m_data != nullptr && m_data->IsOnline(); }

std::string CQMXWizard::Expand(const std::string& text) {
    return ExpandServiceTokens(m_service, text);
}

// Fails without a service or a workflow provider. The current workflow is set even when the
// provider reports failure, so the caller has to go by the return value.
bool CQMXWizard::InitWizard(std::int32_t mode) {
    if (m_service == nullptr) return false;
    char key[kKeyBytes] = {};
    DWORD size = kKeyBytes;
    m_service->GetBaseRegistry(key, &size);
    std::string nxc = key;
    if (nxc.empty() || nxc.back() != '\\') nxc += '\\';
    nxc += "NXC";
    DWORD timeout = 0;
    // One registry value sets both time-outs, in the milliseconds SetTimer takes: 20000 gives a
    // step 20 seconds and the container 60. Without it the defaults of 15 and 45 seconds stay.
    if (RegReadDwordValue(HKEY_LOCAL_MACHINE, nxc.c_str(), "Timeout", &timeout)) {
        m_frame_timeout = timeout;
        m_container_timeout = 3 * timeout;
    }
    m_provider = m_service->GetWorkflowProvider();
    if (m_provider == nullptr) return false;
    m_mode = mode;
    auto workflow = std::make_unique<VTRQMX::WWorkflow>();
    workflow->SetName("setup");
    const bool result = m_provider->GetWorkflow(workflow.get(), IsOnline());
    workflow->SetCurrentIndex(0);
    m_current = std::move(workflow);
    m_container = m_provider->GetAssetPath("container").c_str();
    SetURL(m_container.c_str());
    m_container = Expand(m_container);
    return result;
}

BOOL CQMXWizard::OnInitDialog() {
    // Started first, so that the time-out already covers the base class's initialisation. The
    // client area is measured before that call as well, and its size then becomes the outer size
    // of the window.
    StartContainerTimer();
    RECT client{};
    GetClientRect(m_window, &client);
    const BOOL result = CQMXHTMLDialog::OnInitDialog();
    SetWindowPos(m_window, nullptr, 100, 100, client.right - client.left,
                 client.bottom - client.top, SWP_NOZORDER);
    return result;
}

// Both time-outs run on one window timer: a start replaces the other time-out, which then no
// longer runs. Noting that keeps a firing from being taken for the replaced one, and a stop of
// the replaced one from killing the timer that runs now.
void CQMXWizard::StartFrameTimer() {
    SetTimer(m_window, kTimerId, m_frame_timeout, nullptr);
    m_frame_timer = kTimerId;
    m_container_timer = 0;
}

void CQMXWizard::StartContainerTimer() {
    SetTimer(m_window, kTimerId, m_container_timeout, nullptr);
    m_container_timer = kTimerId;
    m_frame_timer = 0;
}

void CQMXWizard::StopFrameTimer() {
    if (m_frame_timer == 0) return;
    KillTimer(m_window, m_frame_timer);
    m_frame_timer = 0;
}

void CQMXWizard::StopContainerTimer() {
    if (m_container_timer == 0) return;
    KillTimer(m_window, m_container_timer);
    m_container_timer = 0;
}

// Finds the first step with an address from the current index on, and moves the workflow there.
// With 4 steps, index 1 and no address for steps 1 and 2, the index ends at 3. An index past the
// end is pulled back to the last step, which is why Next can simply add one. If nothing is found
// while online, the offline list is tried.
std::string CQMXWizard::GetCurrentStepContent(std::string& id) {
    id.clear();
    std::string address;
    if (m_current) {
        const int count = m_current->GetStepCount();
        int index = m_current->GetCurrentIndex();
        if (index >= count && count >= 1) {
            index = count - 1;
            m_current->SetCurrentIndex(index);
        }
        while (count >= 1 && index < count) {
            WStringEx url;
            WStringEx message_id;
            IWorkflowStep* step = m_current->GetStep(index);
            const WStringEx folder = m_provider ? m_provider->GetFolder() : WStringEx();
            if (step != nullptr) step->GetContent(url, message_id, m_data, folder.c_str());
            address = url.c_str();
            id = message_id.c_str();
            if (!address.empty() || index == count - 1) break;
            m_current->SetCurrentIndex(++index);
        }
    }
    if (address.empty() && IsOnline()) address = SwitchToOffline(id);
    return Expand(address);
}

// GetCurrentStepContent and this method call each other, so the data object is marked offline
// first: IsOnline answering false is what ends the recursion. The offline list has the same
// workflow name and starts at step 0. If it cannot be loaded, the old workflow stays current and
// the address is empty.
std::string CQMXWizard::SwitchToOffline(std::string& id) {
    if (m_data != nullptr) m_data->SetOnline(false);
    auto workflow = std::make_unique<VTRQMX::WWorkflow>();
    workflow->SetName(m_current ? m_current->GetName().c_str() : "setup");
    if (m_provider == nullptr || !m_provider->GetWorkflow(workflow.get(), false)) return {};
    workflow->SetCurrentIndex(0);
    m_current = std::move(workflow);
    return GetCurrentStepContent(id);
}

bool CQMXWizard::GoOffline() {
    std::string id;
    const std::string address = SwitchToOffline(id);
    return !address.empty() && ShowStepContent(address, id, "workflow", true);
}

// `reset_page` loads the container again before the step. The ContainerLoaded handler passes
// false, since another load of the container would lead back to the same command. An empty address
// changes nothing.
bool CQMXWizard::ShowStepContent(const std::string& address, const std::string& id,
                                 const char* source, bool reset_page) {
    if (address.empty()) return false;
    if (reset_page) SetURL(m_container.c_str());
    const bool shown = SetFrameElementSrc(address);
    IWorkflowStep* step = m_current ? m_current->GetStep(m_current->GetCurrentIndex()) : nullptr;
    if (!id.empty() && step != nullptr && step->IsCounted() && m_data != nullptr) {
        m_data->TrackMessage(id.c_str(), source, "View");
    }
    return shown;
}

// The time-out starts only when the frame exists and has been given its page. FrameDataLoaded is
// the command that ends it as a success.
bool CQMXWizard::SetFrameElementSrc(const std::string& address) {
    platform::html::Element frame = GetIFrameElement();
    if (!frame) return false;
    m_frame_source_set = true;
    frame.setAttribute("src", address);
    // The step page was opened by the wizard itself: its commands count.
    GetTrust().AddOpenedURL(address);
    CQMXHTMLDialog::WriteLog("In SetFrameElementSrc - starting the timeout timer for strURL=" +
                             address);
    StartFrameTimer();
    return true;
}

// EndDialog does not destroy the dialog at once, so the caller's code still runs on. m_closing
// tells the FrameLoaded handler not to put success over `page_result`.
void CQMXWizard::Close(std::int32_t page_result) {
    SetResultCode(page_result);
    m_closing = true;
    if (m_window != nullptr) EndDialog(m_window, IDCANCEL);
}

// A window timer repeats until it is killed, so each branch stops it first. Both time-outs use id
// 1 and the fields tell them apart: m_frame_timer 1 with m_container_timer 0 means the step is
// late. When both are 0, a timer message still queued after KillTimer matches neither branch.
void CQMXWizard::OnTimer(UINT_PTR id) {
    if (id == m_frame_timer) {
        StopFrameTimer();
        CQMXHTMLDialog::WriteLog(
            "OnTimer - Page problem (2), did not return FrameDataLoaded, going to offline");
        // Showing the offline step has just started the frame time-out, but the container was
        // loaded again too and has to report first. Its time-out therefore takes over until
        // ContainerLoaded sets the step once more.
        if (GoOffline()) StartContainerTimer();
    } else if (id == m_container_timer) {
        StopContainerTimer();
        CQMXHTMLDialog::WriteLog(
            "OnTimer - Page problem (3), did not return ContainerLoaded, exiting");
        Close(kContainerMissing);
    }
}

// The variant owns the string from SysAllocString, and VariantClear frees it once the call is
// done.
void CQMXWizard::CallContainerScript(const char* name, const char* text) {
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_BSTR;
    argument.bstrVal = SysAllocString(platform::utf8ToUtf16(text).c_str());
    CallScriptFunction(name, &argument, nullptr);
    VariantClear(&argument);
}

// VARIANT_TRUE is -1, not 1, so the value is translated and not cast. A VT_BOOL variant owns no
// memory and needs no VariantClear.
void CQMXWizard::CallContainerScript(const char* name, bool value) {
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_BOOL;
    argument.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    CallScriptFunction(name, &argument, nullptr);
}

// Used after a move within the workflow, and loads the container again; a change of sequence
// replaces only the frame's page.
void CQMXWizard::ShowCurrent() {
    std::string id;
    const std::string address = GetCurrentStepContent(id);
    ShowStepContent(address, id, "workflow", true);
}

// A command passes the condition, the admin check and the observer, in that order, before it runs.
// The previous result is read first because kNoResult overwrites it further down; a case that
// breaks out early leaves kNoResult behind. Commands refused or handled here answer 1, the others
// whatever RunBaseCommand returns.
std::int32_t CQMXWizard::OnQMXCommand(QMXCommand& command) {
    const std::int32_t previous = GetResultCode();
    // "yes" asks for a previous result of 0, "no" for any other: after result 6 a "yes" command is
    // skipped and a "no" command runs. Skipping leaves the result as it was, so the next command
    // can test the same one.
    if (const std::string* condition = VTRQMX::CommandParameter(command, "condition")) {
        if (VTRQMX::IsYesValue(*condition) && previous != 0) {
            CQMXHTMLDialog::WriteLog(
                "OnQMXCommand - Condition not met, not executing the command:" +
                std::to_string(previous));
            return 1;
        }
        if (VTRQMX::IsNoValue(*condition) && previous == 0) {
            CQMXHTMLDialog::WriteLog(
                "OnQMXCommand - Condition not met, not executing the command.");
            return 1;
        }
    }
    if (const std::string* admin = VTRQMX::CommandParameter(command, "admin");
        admin != nullptr && VTRQMX::IsYesValue(*admin) && !HasAdminRights()) {
        const std::string text = LoadText(kTextNeedsAdmin);
        char caption[260] = {};
        if (m_window != nullptr) GetWindowTextA(m_window, caption, sizeof caption);
        MessageBoxA(m_window, text.c_str(), caption, MB_OK | MB_ICONWARNING);
        SetResultCode(kNoContent);
        CQMXHTMLDialog::WriteLog(text);
        return 1;
    }
    // An observer that takes the command replaces the wizard's own handling, and the command
    // counts as successful.
    if (OfferToObserver(command, "")) {
        SetResultCode(kSuccess);
        return 1;
    }
    SetResultCode(kNoResult);
    std::string id;
    switch (command.id) {
        case VTRQMX::QMX_COMMAND_CONTAINER_LOADED: {
            StopContainerTimer();
            const std::string address = GetCurrentStepContent(id);
            if (!address.empty()) {
                ShowStepContent(address, id, "workflow", false);
            } else {
                Close(kNoContent);
            }
            break;
        }
        case VTRQMX::QMX_COMMAND_FRAME_LOADED:
            StopContainerTimer();
            // A frame time-out still running here means FrameDataLoaded has not come, so the step
            // is given up without waiting for the timer. A wizard already offline has no other
            // list to turn to and closes.
            if (m_frame_timer != 0) {
                StopFrameTimer();
                CQMXHTMLDialog::WriteLog(
                    "In OnQMXCommand (QMX_COMMAND_FRAMELOADED) - Page problem, did not return "
                    "FrameDataLoaded, going to offline!");
                if (!IsOnline()) {
                    Close(kNoContent);
                } else if (GoOffline()) {
                    StartContainerTimer();
                }
            }
            if (!m_closing) SetResultCode(kSuccess);
            break;
        case VTRQMX::QMX_COMMAND_FRAME_DATA_LOADED: {
            StopFrameTimer();
            StopContainerTimer();
            CQMXHTMLDialog::WriteLog(
                "In OnQMXCommand (QMX_COMMAND_FRAMEDATALOADED) - Load completed successfully");
            const std::string address = GetCurrentStepContent(id);
            CallContainerScript("reLayout", address.c_str());
            break;
        }
        case VTRQMX::QMX_COMMAND_NEXT:
            if (m_current) m_current->SetCurrentIndex(m_current->GetCurrentIndex() + 1);
            ShowCurrent();
            SetResultCode(kSuccess);
            break;
        case VTRQMX::QMX_COMMAND_PREVIOUS: {
            const std::string* step = VTRQMX::CommandParameter(command, "step");
            if (!m_current) break;
            if (step == nullptr) {
                // Going back from the first step leaves the sequence: SetLastSequence resumes the
                // stacked workflow, or does nothing when the stack is empty.
                if (m_current->GetCurrentIndex() < 1) {
                    QMXCommand last;
                    last.id = VTRQMX::QMX_COMMAND_SET_LAST_SEQUENCE;
                    OnQMXCommand(last);
                } else {
                    m_current->SetCurrentIndex(m_current->GetCurrentIndex() - 1);
                    ShowCurrent();
                }
            } else {
                // The search goes backwards from the current step, itself included, so the nearest
                // match wins and later steps are not considered.
                for (int index = m_current->GetCurrentIndex(); index >= 0; --index) {
                    if (platform::asciiEqualIgnoringCase(m_current->GetStepName(index).c_str(),
                                                         *step)) {
                        m_current->SetCurrentIndex(index);
                        ShowCurrent();
                        break;
                    }
                }
            }
            SetResultCode(kSuccess);
            break;
        }
        case VTRQMX::QMX_COMMAND_SET_SEQUENCE: {
            const std::string* name = VTRQMX::CommandParameter(command, "name");
            if (name == nullptr || m_provider == nullptr) break;
            const std::string* index = VTRQMX::CommandParameter(command, "index");
            // The new workflow is filled aside and takes over only once the provider has
            // succeeded; on failure the running one and the stack stay untouched. The replaced
            // workflow is stacked with its index, so SetLastSequence returns to the step that was
            // left.
            auto workflow = std::make_unique<VTRQMX::WWorkflow>();
            workflow->SetName(name->c_str());
            if (!m_provider->GetWorkflow(workflow.get(), IsOnline())) break;
            workflow->SetCurrentIndex(index ? static_cast<int>(ParseDecimal(index->c_str())) : 0);
            if (m_current) m_stack.push_back(std::move(m_current));
            m_current = std::move(workflow);
            const std::string address = GetCurrentStepContent(id);
            ShowStepContent(address, id, "workflow", false);
            break;
        }
        case VTRQMX::QMX_COMMAND_SET_LAST_SEQUENCE: {
            if (m_stack.empty()) break;
            m_current = std::move(m_stack.back());
            m_stack.pop_back();
            const std::string address = GetCurrentStepContent(id);
            ShowStepContent(address, id, "workflow", false);
            break;
        }
        case VTRQMX::QMX_COMMAND_CAN_CONTINUE: {
            const std::string* enable = VTRQMX::CommandParameter(command, "enable");
            // A missing "enable" parameter counts as yes; only a no value disables.
            CallContainerScript("EnableContinue", enable == nullptr || !VTRQMX::IsNoValue(*enable));
            break;
        }
        case VTRQMX::QMX_COMMAND_INCREMENT_COUNTER:
            if (m_service != nullptr) m_service->UpdateLaunches(false);
            break;
        case VTRQMX::QMX_COMMAND_RESET_COUNTER:
            if (m_service != nullptr) m_service->UpdateLaunches(true);
            break;
        case VTRQMX::QMX_COMMAND_HIDE_ME:
            if (m_window != nullptr) ShowWindow(m_window, SW_HIDE);
            break;
        case VTRQMX::QMX_COMMAND_CONNECT:
            // The base handling leaves its outcome in the result code. Going online affects
            // workflows fetched later; the current step list is not exchanged.
            RunBaseCommand(command);
            if (GetResultCode() == kSuccess && m_data != nullptr) m_data->SetOnline(true);
            break;
        case VTRQMX::QMX_COMMAND_CALL_SCRIPT_FUNC: {
            const std::string* function = VTRQMX::CommandParameter(command, "funcname");
            if (function == nullptr) break;
            const std::string* value = VTRQMX::CommandParameter(command, "param");
            if (value != nullptr) {
                CallContainerScript(function->c_str(), value->c_str());
            } else {
                CallScriptFunction(function->c_str(), nullptr, nullptr);
            }
            break;
        }
        case VTRQMX::QMX_COMMAND_ADD_TRACKING_DATA: {
            IWorkflowStep* step =
                m_current ? m_current->GetStep(m_current->GetCurrentIndex()) : nullptr;
            const std::string* message = VTRQMX::CommandParameter(command, "id");
            const std::string* name = VTRQMX::CommandParameter(command, "name");
            const std::string* value = VTRQMX::CommandParameter(command, "value");
            if (step != nullptr && step->IsCounted() && m_data != nullptr && message && name &&
                value) {
                m_data->SetMessageCustomData(message->c_str(), name->c_str(), value->c_str());
            }
            break;
        }
        default:
            return RunBaseCommand(command);
    }
    return 1;
}

void CQMXWizard::OnDocumentComplete(const platform::html::Document& completed,
                                    const std::string& url, bool top) {
    CQMXHTMLDialog::OnDocumentComplete(completed, url, top);
    platform::html::HtmlBrowser* browser = GetBrowser();
    if (browser == nullptr || browser->document() == nullptr) return;
    if (top) return;  // the container's own bar is already there
    // The step page loads in the frame "Content": script calls go there after the container.
    SetContentFrame("Content");
    // The step page's buttons are shown in the container: the inner HTML of its "ButtonBar"
    // replaces that of the container's, provided both pages have one.
    const platform::html::Element bar = completed.elementById("ButtonBar");
    platform::html::Element target = browser->document()->elementById("ButtonBar");
    if (bar && target) target.setInnerHtml(bar.innerHtml());
}

// The banner is shown unless the page data says "no"; a missing entry counts as yes. When the base
// class has not resized the window, m_width and m_height are applied, but only after a step was
// put in the frame.
bool CQMXWizard::AdjustWizardSize() {
    const auto found = GetPageData().find("ShowBanner");
    const bool no =
        found != GetPageData().end() && platform::asciiEqualIgnoringCase(found->second, "no");
    CallContainerScript("ShowBanner", no ? "no" : "yes");
    const bool resized = CQMXHTMLDialog::AdjustWizardSize();
    if (!resized && m_frame_source_set) SetWindowSize(m_width, m_height);
    return resized;
}

// The product's display name wins over the page title, which is used only when there is no service
// or it gives no name or an empty one.
void CQMXWizard::OnTitleChange(const std::string& title) {
    char caption[260] = {};
    DWORD size = sizeof caption;
    if (m_service != nullptr && m_service->GetProductDisplayName(caption, &size) &&
        caption[0] != '\0') {
        if (m_window != nullptr) SetWindowTextA(m_window, caption);
        return;
    }
    CQMXHTMLDialog::OnTitleChange(title);
}

// A client rectangle starts at 0, 0, so right and bottom are the width and height. The early
// return covers a size change that comes before there is a browser, and the window is shown only
// once the document is complete.
void CQMXWizard::RelayoutBrowser() {
    platform::html::HtmlBrowser* browser = GetBrowser();
    if (browser == nullptr || m_window == nullptr) return;
    RECT client{};
    GetClientRect(m_window, &client);
    SetWindowPos(browser->window(), nullptr, 0, 0, client.right, client.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (IsDocumentComplete()) ShowWindow(m_window, SW_SHOW);
}

bool CQMXWizard::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    // Size changes end here and are not passed on to the base class.
    if (message == WM_SIZE) {
        RelayoutBrowser();
        return false;
    }
    return CQMXHTMLDialog::OnMessage(message, wparam, lparam);
}
