// The messaging system's push messages, check for updates and pending download jobs.
#include <algorithm>
#include <cstdio>
#include <future>
#include <limits>

#include "jov_jobs.h"
#include "message_windows.h"
#include "messaging/parked_threads.h"
#include "messaging_system.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/resources/resources.h"
#include "platform/ui/wait_cursor.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "schedule.h"
#include "system_functions.h"
#include "transport.h"

namespace {

constexpr DWORD kAttributeBytes = 260;
constexpr DWORD kDisplayNameBytes = 255;
constexpr DWORD kJobNameBytes = 2048;
constexpr std::uint32_t kJobDoneState = 3;
constexpr std::int32_t kDialogCancelled = 2;

// A server's time in seconds as milliseconds, held to what 32 bits take: a delay of more than
// about 24 days waits that long.
std::int32_t secondsToMilliseconds(std::int64_t seconds) {
    // The limit is 2147483 seconds, so the largest product, 2147483000, still fits. Clamping has
    // to come before the multiplication: 3000000 seconds becomes 2147483000 ms.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max() / 1000;
    return static_cast<std::int32_t>(std::clamp(seconds, -kLimit, kLimit) * 1000);
}

}  // namespace

// A missing attribute and an empty one both come back as empty text, so callers cannot tell them
// apart.
std::string CMessagingSystem::ReadAttribute(const XmlNode& element, const char* name) {
    char value[kAttributeBytes] = {};
    DWORD size = kAttributeBytes;
    return GetNodeAttribute(element, name, value, &size) ? value : "";
}

// Without a stored policy value updates count as allowed; only "opt-out" and "disable", in any
// letter case, turn them off.
bool CMessagingSystem::IsAutoUpdateAllowed() {
    char value[kAttributeBytes] = {};
    DWORD size = kAttributeBytes;
    if (!GetPolicyValue("auto_update", value, &size)) return true;
    return !platform::asciiEqualIgnoringCase(value, "opt-out") &&
           !platform::asciiEqualIgnoringCase(value, "disable");
}

bool CMessagingSystem::IsUpdateMessage(const XmlNode& element) {
    return ReadAttribute(element, "type") == "Update";
}

std::int32_t CMessagingSystem::ShowPushMessages(std::int32_t trigger, std::int32_t kinds) {
    // No exception crosses the host's interface: a flow that fails that way (no memory or no
    // thread to be had) answers -1.
    try {
        return showPushMessages(trigger, kinds);
    } catch (...) {
        return -1;
    }
}

// Answers -1 when there is no data or core, or when the trigger and kinds call for nothing.
std::int32_t CMessagingSystem::showPushMessages(std::int32_t trigger, std::int32_t kinds) {
    IQMX_UIService* product = GetProductCore();
    if (m_data == nullptr || product == nullptr) return -1;
    // Bit 0 of the application mode holds back the popup at launch; the answer is then 0 rather
    // than -1.
    const bool suppressed = trigger == kPushTriggerLaunch && (product->GetAppModeValue() & 1u);
    std::int32_t result = suppressed ? 0 : -1;
    if (!suppressed && (kinds == kPushKindsBoth || kinds == kPushKindsPopup)) {
        ShowPopupMessage(trigger);
        result = 0;
    }
    if ((kinds == kPushKindsBoth || kinds == kPushKindsBubble) &&
        (trigger == kPushTriggerLaunch || trigger == 2)) {
        // When both kinds are asked for, the popup runs first and the bubble's result replaces its
        // result.
        return ShowBubbleMessage();
    }
    return result;
}

// Takes the first due message in list order whose trigger attribute matches. A trigger other than
// launch or exit has no matching word, so it selects nothing.
XmlNode CMessagingSystem::SelectPopupMessage(std::int32_t trigger) {
    const bool skip_updates = IsAutoUpdateAllowed();
    const char* wanted = trigger == kPushTriggerLaunch ? "launch"
                         : trigger == kPushTriggerExit ? "exit"
                                                       : nullptr;
    for (const XmlNode& element : GetPushMessages(kDisplayPopup, 1)) {
        // Update messages are passed over while automatic updates are allowed; they are offered
        // here only once the policy has turned those off.
        if (skip_updates && IsUpdateMessage(element)) continue;
        if (wanted == nullptr || !platform::asciiEqualIgnoringCase(
                                     ReadAttribute(element, "pushpopupdisplaytrigger"), wanted)) {
            continue;
        }
        // The schedule is tested last, so it is evaluated only for messages that passed the other
        // tests.
        if (IsPushDisplayDue(element)) return element;
    }
    return XmlNode();
}

// Works like the popup selection, but bubbles carry no trigger test: the caller has already
// limited them to its own triggers.
XmlNode CMessagingSystem::SelectBubbleMessage() {
    const bool skip_updates = IsAutoUpdateAllowed();
    for (const XmlNode& element : GetPushMessages(kDisplayBubble, 1)) {
        if (skip_updates && IsUpdateMessage(element)) continue;
        if (IsPushDisplayDue(element)) return element;
    }
    return XmlNode();
}

void CMessagingSystem::ShowPopupMessage(std::int32_t trigger) {
    if (m_data == nullptr) return;
    const XmlNode element = SelectPopupMessage(trigger);
    if (!element) return;
    const std::string id = ReadAttribute(element, "id");
    const std::string title = ReadAttribute(element, "title");
    // Only "Absent" removes the option; a missing attribute or any other text leaves it on as 1.
    const std::uint8_t do_not_show =
        platform::asciiEqualIgnoringCase(ReadAttribute(element, "pushdonotshowmeoption"), "Absent")
            ? 0
            : 1;
    char value[kAttributeBytes] = {};
    DWORD size = kAttributeBytes;
    const std::int32_t width = m_data->GetContentAttribute(element, "detail", "width", value, &size)
                                   ? static_cast<std::int32_t>(ParseDecimal(value))
                                   : 0;
    // The buffer and its size were handed to the width query, so both are reset to keep the height
    // from starting with its leftovers.
    size = kAttributeBytes;
    value[0] = '\0';
    const std::int32_t height =
        m_data->GetContentAttribute(element, "detail", "height", value, &size)
            ? static_cast<std::int32_t>(ParseDecimal(value))
            : 0;
    bool shown = false;
    // The host's sink gets the first chance to show the message, and a nonzero answer means it
    // did. Otherwise the modal dialog below shows it, which blocks this call until it closes.
    if (m_sink != nullptr) {
        WriteLog("before OPM-P callback");
        shown = m_sink->ShowPushMessage(id.c_str(), kDisplayPopup, width, height, do_not_show) != 0;
        WriteLog("after OPM-P callback");
    }
    if (!shown && m_ui != nullptr) {
        CPushMsgDlg dialog(this, m_core, kTemplateSmallDialog, id.c_str(), width, height,
                           do_not_show, m_ui->GetResourceModule(), kDisplayPopup,
                           GetActiveWindow());
        dialog.SetTitle(title.c_str());
        dialog.DoModal();
    }
    // Set once a message has been selected, whichever of the two paths ran.
    m_popup_shown = 1;
}

// Answers 0 on every path, so the result does not tell whether a bubble appeared. Without a sink
// that takes the message, the work moves to a worker thread that waits out the delay and then runs
// the dialog.
std::int32_t CMessagingSystem::ShowBubbleMessage() {
    if (m_data == nullptr) return 0;
    const XmlNode element = SelectBubbleMessage();
    if (!element) return 0;
    const std::string id = ReadAttribute(element, "id");
    const std::uint8_t do_not_show =
        platform::asciiEqualIgnoringCase(ReadAttribute(element, "pushdonotshowmeoption"), "Absent")
            ? 0
            : 1;
    const std::int32_t delay_ms =
        secondsToMilliseconds(ParseDecimal(ReadAttribute(element, "pushbubbledelay").c_str()));
    const std::int32_t duration_ms =
        secondsToMilliseconds(ParseDecimal(ReadAttribute(element, "duration").c_str()));
    char value[kAttributeBytes] = {};
    DWORD size = kAttributeBytes;
    const std::int32_t width = GetContentAttributeEx(id.c_str(), "width", value, &size)
                                   ? static_cast<std::int32_t>(ParseDecimal(value))
                                   : 0;
    size = kAttributeBytes;
    value[0] = '\0';
    const std::int32_t height = GetContentAttributeEx(id.c_str(), "height", value, &size)
                                    ? static_cast<std::int32_t>(ParseDecimal(value))
                                    : 0;
    if (m_sink != nullptr) {
        WriteLog("before OPM-B callback");
        if (m_sink->ShowPushMessage(id.c_str(), kDisplayBubble, width, height, do_not_show) != 0) {
            return 0;
        }
    }
    // One bubble at a time: a bubble still waiting (or shown) is cancelled and joined first.
    StopBubble();
    // These fields are written without the lock: the previous worker has been joined and the new
    // one does not exist yet. Starting the thread makes the values visible to it.
    m_bubble.do_not_show = do_not_show;
    m_bubble.width = width;
    m_bubble.height = height;
    m_bubble.delay_ms = delay_ms;
    m_bubble.duration_ms = duration_ms;
    m_bubble.message_id = id;
    m_bubble.title = ReadAttribute(element, "title");
    m_bubble_cancel = false;
    m_bubble_ended = false;
    m_bubble_orphaned = false;
    // No exception crosses the host's interface: a worker that cannot be made shows no bubble.
    try {
        // A thread's join has no time limit, so the worker also fulfils a promise, whose future
        // shutdown can wait on for a bounded time.
        std::promise<void> finished;
        std::future<void> ended = finished.get_future();
        m_bubble_thread = std::thread([this, done = std::move(finished)]() mutable {
            BubbleThreadProc();
            EndBubbleThread();
            // This comes last and touches only the lambda's own promise, because the call before
            // it may already have released the object's data. A ready future therefore also means
            // that the ended flag is set.
            done.set_value();
        });
        // The future is stored only once the thread exists. If the start throws, the thread member
        // stays unjoinable and the stop functions return at once.
        m_bubble_finished = std::move(ended);
    } catch (const std::exception&) {
        WriteLog("The bubble's worker could not be started");
    }
    return 0;
}

void CMessagingSystem::BubbleThreadProc() {
    if (m_ui == nullptr) return;
    {
        std::unique_lock lock(m_bubble_lock);
        // The wait gives true when cancelled and false when the delay has run out. Testing the
        // flag in the predicate also catches a cancel made before the wait began, and ignores
        // spurious wake-ups.
        if (m_bubble_wake.wait_for(lock, std::chrono::milliseconds(m_bubble.delay_ms),
                                   [this] { return m_bubble_cancel; })) {
            return;
        }
    }
    CPushMsgDlg dialog(this, m_core, kTemplateSmallDialog, m_bubble.message_id.c_str(),
                       m_bubble.width, m_bubble.height, m_bubble.do_not_show,
                       m_ui->GetResourceModule(), kDisplayBubble, nullptr);
    dialog.SetTitle(m_bubble.title.c_str());
    dialog.SetDuration(m_bubble.duration_ms);
    {
        // The flag is tested again because a cancel that arrived while the dialog was being built
        // found no dialog to close. Testing and publishing under one lock leaves no gap between
        // them.
        const std::lock_guard lock(m_bubble_lock);
        if (m_bubble_cancel) return;
        m_bubble_dialog = &dialog;
    }
    dialog.DoModal();
    // The pointer is cleared under the lock before the dialog is destroyed, so a cancel on another
    // thread cannot post to a dialog that is gone.
    const std::lock_guard lock(m_bubble_lock);
    m_bubble_dialog = nullptr;
}

void CMessagingSystem::EndBubbleThread() {
    bool orphaned = false;
    {
        // Setting the ended flag and reading the orphaned flag under one lock pairs with
        // HandTheEndToTheBubble: whichever side gets the lock first decides who does the final
        // release.
        const std::lock_guard lock(m_bubble_lock);
        m_bubble_ended = true;
        orphaned = m_bubble_orphaned;
    }
    // Shutdown gave up waiting and left the last of its work to this thread, which alone still
    // uses the object.
    if (orphaned) ReleaseData();
}

// Covers both phases of the worker: the flag ends the delay, and the posted close ends a dialog
// already on screen. It does not wake the waiting worker, so callers must notify afterwards.
void CMessagingSystem::CancelBubble() {
    const std::lock_guard lock(m_bubble_lock);
    m_bubble_cancel = true;
    if (m_bubble_dialog != nullptr) m_bubble_dialog->PostClose(1);
}

// Waits for the worker without a time limit, unlike the shutdown variant. It must not run on the
// bubble's own thread, which cannot join itself.
void CMessagingSystem::StopBubble() {
    if (!m_bubble_thread.joinable()) return;
    CancelBubble();
    m_bubble_wake.notify_all();
    m_bubble_thread.join();
    m_bubble_dialog = nullptr;
}

// True means no worker is left, either because none was running or because it was joined. False
// means it is still running and has been parked.
bool CMessagingSystem::StopBubbleForShutdown() {
    if (!m_bubble_thread.joinable()) return true;
    CancelBubble();
    m_bubble_wake.notify_all();
    // The result of the timed wait is ignored; the ended flag, read under the lock below, decides,
    // so a worker that finishes just after the timeout is still joined.
    m_bubble_finished.wait_for(kBubbleEndWait);
    std::thread thread;
    std::future<void> finished;
    {
        const std::lock_guard lock(m_bubble_lock);
        if (!m_bubble_ended) {
            // A thread cannot be ended from outside here: it is parked, so the module stays
            // loaded while it runs; Shutdown hands it the object's end once it is done with it.
            thread = std::move(m_bubble_thread);
            finished = std::move(m_bubble_finished);
        }
    }
    if (thread.joinable()) {
        // Parking happens after the lock is released, so the worker can still take that lock to
        // finish.
        VTRQMX::ParkThread(std::move(thread), std::move(finished));
        return false;
    }
    // The ended flag was set, so the worker has only its last few steps to go and the join is
    // short.
    m_bubble_thread.join();
    m_bubble_dialog = nullptr;
    return true;
}

// False means the worker has already passed its final check and will not release the data, so that
// work stays with the caller. True means the worker will do it, and the caller must leave the
// object alone from then on.
bool CMessagingSystem::HandTheEndToTheBubble() {
    const std::lock_guard lock(m_bubble_lock);
    if (m_bubble_ended) return false;
    m_bubble_orphaned = true;
    return true;
}

bool CMessagingSystem::IsPushDisplayDue(const XmlNode& element) {
    const bool days =
        platform::asciiEqualIgnoringCase(ReadAttribute(element, "pushdisplayscheduletype"), "days");
    const auto interval = static_cast<std::int16_t>(
        ParseDecimal(ReadAttribute(element, "pushdisplayscheduleinterval").c_str()));
    // Each message keeps its schedule under its own id: message 42 uses the product key followed
    // by \msg\42, so showing one message does not affect when another is due.
    const std::string key =
        std::string(GetProductKey().c_str()) + "\\msg\\" + ReadAttribute(element, "id");
    WQMXScheduleDataIter schedule;
    const char codes[12] = {};
    // Any schedule type other than "days", including a missing one, selects kind 0.
    schedule.Init(MakeScheduleBlob(1, days ? 1 : 0, interval, 0, -1), key.c_str(), codes);
    return schedule.EvaluateScheduleTrigger(1, 0);
}

// Answers 1 only when update messages were found. Being offline, a cancelled dialog and finding no
// updates all give 0.
std::int32_t CMessagingSystem::CheckForUpdates() {
    CWaitCursor wait;
    if (m_ui == nullptr || m_data == nullptr) return 0;
    const HMODULE module = m_ui->GetResourceModule();
    // The exchange's own address: no server is built in, so without one the check finds no
    // connection.
    const std::string address = GetMessageServerUrl(GetProductKey().c_str());
    if (!m_ui->IsInternetConnected(address.c_str())) {
        char text[1024] = {};
        {
            // The scope covers just the string load, so the resource module is no longer selected
            // when the message box opens.
            const ResourceHandleScope resources(module);
            LoadStringA(module, kTextUpdateCheckOffline, text, sizeof text);
        }
        char caption[kDisplayNameBytes] = {};
        DWORD size = kDisplayNameBytes;
        if (IQMX_UIService* product = GetProductCore()) {
            product->GetProductDisplayName(caption, &size);
        }
        MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONWARNING);
        return 0;
    }
    const HWND parent = GetActiveWindow();
    // An exchange already under way is waited out in a modal dialog before a new one is requested;
    // cancelling there ends the check without starting another.
    if (m_data->IsExchangeInProgress()) {
        CCheckForUpdatesDlg dialog(m_core, kTemplateSmallDialog, parent, this, module);
        if (dialog.DoModal() == kDialogCancelled) return 0;
    }
    m_data->Retrieve(true, 1);
    {
        CCheckForUpdatesDlg dialog(m_core, kTemplateSmallDialog, parent, this, module);
        if (dialog.DoModal() == kDialogCancelled) return 0;
    }
    // The cache a finished exchange committed is already the current one; a fetch that did not
    // run or failed leaves the last committed cache in use.
    m_data->SelectCache(true);
    // The messages are read again after the cache is selected and before they are counted;
    // otherwise the count would describe the earlier document.
    RefreshMessageDocument();
    const std::int32_t count = CountMessagesOfType("Update", 0);
    if (count == 0) {
        CNoUpdatesDlg dialog(m_core, kTemplateSmallDialog, parent, this, module);
        dialog.DoModal();
    } else if (m_sink != nullptr) {
        // The filter has to be set before the archive opens, so that it shows only the updates.
        SetArchiveFilter("Update");
        m_sink->ShowMessageArchive();
    }
    return count > 0 ? 1 : 0;
}

// Builds the path from the downloads folder, the expanded source id, the job name and
// jov_params.xml. Empty text means there is no such file, which callers take as a job that cannot
// be launched.
std::string CMessagingSystem::GetDownloadParamFile(const std::string& job) {
    char common[kMaxPathBytes] = {};
    if (!GetCommonAppDataFolder(common)) return std::string();
    // The token is replaced in place, so the buffer serves as both input and output.
    char source[kAttributeBytes] = "<SourceID>";
    DWORD size = kAttributeBytes;
    if (IQMX_UIService* product = GetProductCore()) product->ExpandTokens(source, &size, nullptr);
    const std::string folder =
        std::string(JoinFilePath(common, "Veltrane/Downloads").c_str()) + "/" + source;
    const WStringEx file =
        JoinFilePath(JoinFilePath(folder.c_str(), job.c_str()).c_str(), "jov_params.xml");
    return FileExists(file.c_str()) ? std::string(file.c_str()) : std::string();
}

// Answers -1 without starting anything when the job has no parameter file. Otherwise the answer
// tells whether the download program started.
std::int32_t CMessagingSystem::LaunchDownloadJob(const std::string& job, std::int32_t trigger) {
    const std::string file = GetDownloadParamFile(job);
    if (file.empty()) return -1;
    IQMX_UIService* product = GetProductCore();
    char folder[kMaxPathBytes] = {};
    DWORD size = kMaxPathBytes;
    if (product != nullptr) product->GetProductFolder(folder, &size);
    const std::vector<std::string> arguments = {"-file=" + file,
                                                "-launch=" + std::to_string(trigger)};
    return StartDownloadProgram(folder, arguments) ? kJobLaunched : kJobNotLaunched;
}

namespace {

// One launch is enough for the combined result to be kJobLaunched; every other pair gives 0, so a
// -1 from a single job does not survive.
std::int32_t combineLaunchResults(std::int32_t a, std::int32_t b) {
    return a == kJobLaunched || b == kJobLaunched ? kJobLaunched : 0;
}

}  // namespace

std::int32_t CMessagingSystem::LaunchEach(const std::vector<std::string>& jobs,
                                          std::int32_t trigger) {
    std::int32_t result = 0;
    for (const std::string& job : jobs) {
        // A job that fails to launch does not stop the ones after it.
        result = combineLaunchResults(result, LaunchDownloadJob(job, trigger));
    }
    return result;
}

std::string CMessagingSystem::CollectLaunchableJobs(const std::vector<std::string>& jobs,
                                                    std::int32_t trigger) {
    std::string list;
    for (const std::string& job : jobs) {
        const std::string file = GetDownloadParamFile(job);
        if (file.empty()) continue;
        CJovJob parameters;
        parameters.ParseParamFile(file.c_str());
        // The trigger is set before the install test, so the job's answer can take it into
        // account.
        parameters.SetLaunchTrigger(trigger);
        if (!parameters.ShouldInstall()) continue;
        // Commas go only between names: if b is dropped from a, b and c, the list is "a,c".
        if (!list.empty()) list += ',';
        list += job;
    }
    return list;
}

// Sorts the user's pending jobs into three lists and launches them only after the registry key is
// closed. Apart from -1 for missing data, the result is kJobLaunched or 0.
std::int32_t CMessagingSystem::RunPendingJobs(std::int32_t trigger) {
    if (m_data == nullptr) return -1;
    const std::string product_key = GetProductKey().c_str();
    const std::string pending_key = product_key + "\\JOV\\PendingJobs";
    std::vector<std::string> orphans, started, updates;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, pending_key.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            char name[kJobNameBytes] = {};
            // The length is both input and output of the enumeration call, so it is set back to
            // the full buffer size for each subkey.
            DWORD length = kJobNameBytes;
            if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS) {
                break;
            }
            DWORD state = 0;
            RegReadDwordValue(HKEY_CURRENT_USER, (pending_key + "\\" + name).c_str(), "state",
                              &state);
            // States 0 to 2 remain. A job with no message is an orphan whatever its state, 1 or 2
            // with a message counts as started, and 0 is considered only for updates.
            if (state >= kJobDoneState) continue;
            const XmlNode message = FindMessageNode(name);
            if (!message) {
                orphans.emplace_back(name);
            } else if (state != 0) {
                started.emplace_back(name);
            } else if (trigger == 0 && ReadAttribute(message, "type") == "Update") {
                // A job that has not started runs only for trigger 0, only when its message is an
                // update, and only if it has not been cancelled.
                CJovJobInfo job;
                job.name = name;
                job.product_key = product_key.c_str();
                if (!job.IsCanceled()) updates.emplace_back(name);
            }
        }
        RegCloseKey(key);
    }
    std::int32_t result = 0;
    if (started.size() == 1) {
        result = LaunchDownloadJob(started.front(), trigger);
    } else if (started.size() > 1) {
        if (m_sink == nullptr) {
            result = LaunchEach(started, trigger);
        } else {
            // With a sink and several started jobs, the user gets to choose. The list is narrowed
            // first, because a single remaining job needs no choice and is launched directly.
            const std::string launchable = CollectLaunchableJobs(started, trigger);
            result = -1;
            if (!launchable.empty() && launchable.find(',') == std::string::npos) {
                result = LaunchDownloadJob(launchable, trigger);
            } else if (!launchable.empty()) {
                // The list is stored before the archive opens, so that it is in place when the
                // archive is shown. Nothing has been launched at this point, hence the 0.
                m_archive_list = launchable;
                m_sink->ShowMessageArchive();
                result = 0;
            }
        }
    }
    // Updates and orphans are launched whatever happened to the started jobs. Combining also turns
    // the -1 left by an empty launchable list into 0.
    result = combineLaunchResults(result, LaunchEach(updates, trigger));
    return combineLaunchResults(result, LaunchEach(orphans, trigger));
}
