#pragma once
// The messaging library's user-interface object: the language resource module of its windows,
// the library's log file, the connection test with a log line, and the wizard.
//
// The log is one of four files "QMXLog0.txt" to "QMXLog3.txt" in the private temporary folder,
// taking turns: a start writes to the first missing number (number 0 again when all four exist)
// and deletes the next number in turn, so the next start writes there. The machine-wide value
// "DisableLog" = 1 under "Software\Veltrane\QMX" turns the log off.
//
// The resource library is a language bundle: "QMXRes.dll" names the bundle "QMXRes".
//
// The wizard is a window: the messaging windows library shows it, through the runner the top
// object hands to this object. Without one (a core started without the windows, as the
// command-line exchange does) RunWizard answers kWizardNotPrepared.
#include <cstdint>
#include <filesystem>
#include <string>

#include "messaging/interfaces.h"
#include "platform/com/ref_counted.h"
#include "system_functions.h"

inline constexpr const char* kQmxSettingsKey = "Software\\Veltrane\\QMX";
inline constexpr int kLogFileCount = 4;
// Answers of RunWizard when no wizard is shown.
inline constexpr std::int32_t kWizardNoService = 23;
inline constexpr std::int32_t kWizardNotPrepared = 1;

// What the wizard is built with; its runner returns the wizard page's result code and puts the
// dialog result in `result`, or answers kWizardNotPrepared when the workflow cannot be prepared.
struct WizardStart {
    IQMX_UIService* service;
    IMessageData* data;
    HMODULE module;
    HWND owner;
    IMessagingSink* observer;
    std::int32_t mode;
};
using WizardRunner = std::int32_t (*)(const WizardStart& start, std::int32_t* result);

class WQMXMFCUI : public platform::com::RefCounted<IQMX_UIBase> {
public:
    WQMXMFCUI();
    WQMXMFCUI(const WQMXMFCUI&) = delete;
    WQMXMFCUI& operator=(const WQMXMFCUI&) = delete;

    bool Init(const char* folder, const char* resource_library, std::int32_t unused1,
              std::int32_t unused2, IQMXCore* core) override;
    std::int32_t RunWizard(std::int32_t mode, std::int32_t* result,
                           IQMX_UIService* service) override;
    bool IsInternetConnected(const char* url) override;
    void WriteLog(const char* text) override;
    void LogElapsedTime(std::int64_t seconds, std::int32_t milliseconds,
                        const char* format) override;
    HMODULE GetResourceModule() override { return m_module; }
    void SetWizardMessageData(IMessageData* data) override { m_message_data = data; }
    IMessageData* GetWizardMessageData() override { return m_message_data; }
    void SetWizardCommandObserver(IMessagingSink* observer) override { m_observer = observer; }
    const char* GetResourceLibraryPath() override { return m_library_path; }

    void SetWizardRunner(WizardRunner runner) { m_wizard_runner = runner; }
    const std::filesystem::path& GetLogFile() const { return m_log_file; }
    bool IsLogEnabled() const { return m_log_enabled; }

private:
    ~WQMXMFCUI() override;
    void chooseLogFile();
    void append(const std::string& text) const;

    char m_library_path[kMaxPathBytes] = {};
    HMODULE m_module = nullptr;
    IQMXCore* m_core = nullptr;
    std::filesystem::path m_log_file;
    bool m_log_enabled = true;
    IMessageData* m_message_data = nullptr;
    IMessagingSink* m_observer = nullptr;
    WizardRunner m_wizard_runner = nullptr;
};
