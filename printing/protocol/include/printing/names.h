#pragma once
// Names, messages and text ids that the job server shares with the applications and with the
// printing services' status window.
#include "platform/base/types.h"

namespace printing {

inline constexpr char kSubmitAreaName[] = "Scriptora FlarionTZP140SubmitJobObject";
inline constexpr char kSubmitMutexName[] = "Scriptora FlarionTZP140SubmitJobMutex";
inline constexpr char kQueuedAreaName[] = "Scriptora FlarionTZP140QueuedJobObject";
inline constexpr char kQueuedMutexName[] = "Scriptora FlarionTZP140QueuedJobMutex";
inline constexpr char kCurrentAreaName[] = "Scriptora FlarionTZP140CurrentJobObject";
inline constexpr char kCurrentMutexName[] = "Scriptora FlarionTZP140CurrentJobMutex";
inline constexpr char kPopInfoAreaName[] = "Scriptora FlarionTZP140PopInfoObject";
inline constexpr char kPopInfoMutexName[] = "Scriptora FlarionTZP140PopInfoMutex";
inline constexpr char kSubmitEventName[] = "Scriptora FlarionJobSubmitPrintProcessEvent";
inline constexpr char kClosePendingEventName[] =
    "Scriptora FlarionSpool Host 140 Event: Close pending";
inline constexpr char kShutdownEventName[] = "Scriptora FlarionSpool Host 140 Event: Shutdown";

inline constexpr char kMainWindowTitle[] = "Spool Host Zeta";
inline constexpr char kListenerWindowTitle[] = "Status Update Listener 14.0";
inline constexpr char kControlMessageName[] = "Press room, Print Status Control Message";

// Codes of the status control message (wParam; lParam is the value), posted by the status
// window's link to the job server's main window.
enum StatusControlCode : WPARAM {
    kControlCancel = 0,          // job id
    kControlPause = 1,           // job id: pauses the job, or resumes it when paused
    kControlAddListener = 2,     // listener window
    kControlRemoveListener = 3,  // listener window
    kControlReport = 4,          // listener window: asks for a fresh report
};

// Sizes and capacities of the shared areas.
inline constexpr DWORD kSubmitCommandSize = 1606;
inline constexpr DWORD kJobRecordSize = 1229;
inline constexpr DWORD kQueuedCapacity = 10;
inline constexpr DWORD kQueuedOverflowBlock = 3;
inline constexpr DWORD kPopInfoExtraSize = 306;
// The command of the submit area starts here in the mapping (header and slot word before it).
inline constexpr DWORD kSubmitCommandOffset = 32;

// Private messages of the main window.
inline constexpr UINT WM_JOBSTATUS = 0x13A0;
inline constexpr UINT WM_RUNJOBQUEUE = 0x13A1;

// Status text ids: what travels in WM_JOBSTATUS and in a job record's status field.
inline constexpr DWORD kStatusStarted = 32789;
inline constexpr DWORD kStatusBusy = 32790;
inline constexpr DWORD kStatusTransform = 32791;
inline constexpr DWORD kStatusPercent = 32792;
inline constexpr DWORD kStatusFinished = 32793;
inline constexpr DWORD kStatusLayout = 32797;
inline constexpr DWORD kStatusQueuedPaused = 32802;
inline constexpr DWORD kStatusIdle = 32878;
inline constexpr DWORD kStatusPaused = 32889;
inline constexpr DWORD kStatusCancelled = 32892;
inline constexpr DWORD kStatusJobError = 32893;
inline constexpr DWORD kStatusOtherError = 32894;
// Detail text ids of a job record.
inline constexpr DWORD kDetailStarted = 32872;
inline constexpr DWORD kDetailCancelled = 32873;
// The default document name.
inline constexpr UINT kTextDefaultDocumentName = 32774;

// Status filter bits of the registered clients.
inline constexpr DWORD kFilterMirror = 0x1;
inline constexpr DWORD kFilterPercent = 0x20000;
inline constexpr DWORD kFilterPage = 0x40000;
inline constexpr DWORD kFilterPass = 0x100000;
inline constexpr DWORD kFilterState = 0x200000;

}  // namespace printing
