#pragma once
// The base of the job engine's classes (extractor, translators, graphics interfaces, publishers,
// printer device, text classes): it gives them the engine's settings, the running job's settings
// and the job server's reporting, through one engine state that the job engine owns.
#include <span>
#include <string>

#include "engine/code_table.h"
#include "engine/settings.h"
#include "platform/base/expected.h"
#include "platform/base/types.h"
#include "platform/classlib/object.h"

namespace pressroom {
class IDocPrint;
class IPrintSpooler;
}  // namespace pressroom

namespace spoolhost {

class CPageLayout;
class COutputText;
class CFontTable;
class CPrintDevice;
class CQueueCodeProcessor;

// What the engine asks of the job server around it.
class JobServices {
public:
    virtual ~JobServices() = default;
    // Reports job server message `message`; `flush` first sends the printer's flush escape (only
    // while the job has a printer device context).
    virtual void ReportError(DWORD message, bool flush) = 0;
    // The same with `extra` shown right after the message's text (the failing call's name, the
    // file that was not found), and a choice of whether the person may hide the message for good.
    // A host that keeps only the number reports it as above.
    virtual void ReportError(DWORD message, bool flush, const std::string& extra,
                             bool suppressible) {
        (void)extra;
        (void)suppressible;
        ReportError(message, flush);
    }
    virtual void ReportStatus(int kind, DWORD value) = 0;
    // The running job's output is about to be put in place: from now on a restart must not
    // print it again, since its document may have landed. When the server cannot note that,
    // why not: the output is then dropped and the job fails.
    virtual platform::Expected<bool, std::string> JobDelivering() { return true; }
    // Runs the main window's pending messages; a cancel or a pause arrives through them.
    virtual void PumpMessages() = 0;
    // WM_JOBSTATUS posted to the main window (a paused job tells its listeners so).
    virtual void PostJobStatus(DWORD status_id, DWORD value) {
        (void)status_id;
        (void)value;
    }
    // The running job's record takes the document name when it differs.
    virtual void DocumentNamed(const std::u16string& name) = 0;
    // The application code of the running job's record (records.h applicationCode).
    virtual DWORD ApplicationCode() const = 0;
    // The job identifier of the running job's record.
    virtual DWORD JobId() const = 0;
    // True while the server runs without its window: the job file is marked quiet.
    virtual bool ServerHidden() const { return false; }
};

// The process-wide values of the running job beside the engine. `cancelled` is the job's cancel
// byte: set by a cancel and by failures inside the drawing code, read wherever a long operation
// can stop.
struct EngineState {
    explicit EngineState(JobServices& services_) : services(services_) {}
    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;

    JobServices& services;
    CSpoolHostSettings engineSettings;
    CSpoolHostSettings* jobSettings = nullptr;  // null between jobs
    QueueCodeTable* codeTable = nullptr;        // null between jobs
    BYTE cancelled = 0;
    // The table the current translator installed, and the drawing state all translators share.
    QueueCodeTable table;
    TranslatorDrawingState drawingState;
    // The file whose record the handlers are being given.
    PayloadSource* payloadSource = nullptr;
    // The running job's page layout; null outside the page content.
    CPageLayout* layout = nullptr;
    // The process's text output and the job's font table; null until the engine makes them.
    COutputText* textOutput = nullptr;
    CFontTable* fontTable = nullptr;
    // The spooler object every printer call goes through, the job's printer device and the job
    // engine (its device set-up); set by the job engine, null in tests without one.
    pressroom::IPrintSpooler* spooler = nullptr;
    // The document print object: form matching, paper feed and the printers' DEVMODEs.
    pressroom::IDocPrint* docPrint = nullptr;
    CPrintDevice* printDevice = nullptr;
    CQueueCodeProcessor* processor = nullptr;
    // The engine's cancel flag (read by the message pump) beside the job's cancel byte.
    int cancelFlag = 0;
};

class CPrintSettingsProvider : public CObject {
    DECLARE_DYNAMIC(CPrintSettingsProvider)

public:
    explicit CPrintSettingsProvider(EngineState& engine)
        : m_pSettings(&engine.engineSettings), m_engine(engine) {}

    CSpoolHostSettings& EngineSettings() const { return *m_pSettings; }
    // The running job's settings; null between jobs.
    CSpoolHostSettings* JobSettings() const { return m_engine.jobSettings; }
    EngineState& Engine() const { return m_engine; }
    JobServices& Services() const { return m_engine.services; }
    bool IsCancelled() const { return m_engine.cancelled != 0; }
    void ReportError(DWORD message, bool flush = true) const {
        m_engine.services.ReportError(message, flush);
    }
    void ReportError(DWORD message, bool flush, const std::string& extra,
                     bool suppressible = true) const {
        m_engine.services.ReportError(message, flush, extra, suppressible);
    }

private:
    CSpoolHostSettings* m_pSettings;
    EngineState& m_engine;
};

}  // namespace spoolhost
