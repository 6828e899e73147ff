/*
 * Lays out the records the spooler calls exchange with their callers, and the numbers that select
 * or describe their contents. A caller names an information level, which printerInfoSize or
 * driverInfoSize turns into the size of one record, and the call fills records of that type.
 * Printer settings travel in a DEVMODEA, where the DM_ bits in dmFields tell which members carry a
 * value. Several families of constants share the same small numbers, so a value has meaning only
 * together with the member or argument it belongs to.
 */
#pragma once
// Print spooler records and constants with their documented Windows values.
//
// DEVMODEA crosses processes and is stored in settings, so its public part is byte-exact (156
// bytes); the records of the enumeration calls hold pointers into the caller's buffer and never
// leave the process, so they keep their natural layout here.
#include <cstddef>
#include <cstdint>

#include "platform/base/errors.h"
#include "platform/base/system_time.h"
#include "platform/base/types.h"
#include "platform/gdi/types.h"

// Both lengths include the terminating zero, leaving 31 characters for a name. They are array
// bounds inside DEVMODEA, so a change would shift the members behind them and stop the build at
// the offset checks.
inline constexpr std::size_t CCHDEVICENAME = 32;
inline constexpr std::size_t CCHFORMNAME = 32;

// The public part of the settings; a driver's private bytes follow it directly. dmSize gives the
// length of this part and dmDriverExtra that of the private bytes, so copying a whole DEVMODE
// takes their sum, not sizeof(DEVMODEA).
struct DEVMODEA {
    char dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    // A set of DM_ bits. A member whose bit is clear is to be ignored, whatever it holds: zero in
    // a member does not by itself mean unset.
    DWORD dmFields;
    SHORT dmOrientation;
    SHORT dmPaperSize;
    // Length is the long side of an upright sheet: A4 has length 2970 and width 2100.
    SHORT dmPaperLength;  // 0.1 mm
    SHORT dmPaperWidth;   // 0.1 mm
    SHORT dmScale;
    SHORT dmCopies;
    SHORT dmDefaultSource;
    // A positive value is a resolution in dots per inch, horizontal when dmYResolution is given
    // too; negative values stand for general quality grades.
    SHORT dmPrintQuality;
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    char dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmNup;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
// The offsets add up without padding: 13 SHORTs from 44 end at 70, the 32-byte form name ends at
// 102, dmLogPixels ends at 104, and 13 DWORDs of 52 bytes end at 156. Inserting, removing or
// widening a member breaks one of these checks instead of silently misreading stored settings.
static_assert(sizeof(DEVMODEA) == 156);
static_assert(offsetof(DEVMODEA, dmSpecVersion) == 32);
static_assert(offsetof(DEVMODEA, dmSize) == 36);
static_assert(offsetof(DEVMODEA, dmDriverExtra) == 38);
static_assert(offsetof(DEVMODEA, dmFields) == 40);
static_assert(offsetof(DEVMODEA, dmOrientation) == 44);
static_assert(offsetof(DEVMODEA, dmPaperSize) == 46);
static_assert(offsetof(DEVMODEA, dmCopies) == 54);
static_assert(offsetof(DEVMODEA, dmDefaultSource) == 56);
static_assert(offsetof(DEVMODEA, dmColor) == 60);
static_assert(offsetof(DEVMODEA, dmDuplex) == 62);
static_assert(offsetof(DEVMODEA, dmCollate) == 68);
static_assert(offsetof(DEVMODEA, dmFormName) == 70);
static_assert(offsetof(DEVMODEA, dmLogPixels) == 102);
static_assert(offsetof(DEVMODEA, dmBitsPerPel) == 104);
static_assert(offsetof(DEVMODEA, dmMediaType) == 132);
static_assert(offsetof(DEVMODEA, dmPanningHeight) == 152);

// Input to OpenPrinterA, which takes it as const; the information records below go the other way,
// from the spooler to the caller.
struct PRINTER_DEFAULTSA {
    char* pDatatype;
    DEVMODEA* pDevMode;
    DWORD DesiredAccess;
};

// Copying such a record elsewhere leaves its pointers aimed at the old buffer, so the strings have
// to be copied too before that buffer is freed.
struct PRINTER_INFO_1A {
    DWORD Flags;
    char* pDescription;
    char* pName;
    char* pComment;
};

// The one printer record here with a DEVMODE, a status and a job count. With 8-byte pointers it
// takes 136 bytes: 13 pointers and 8 DWORDs.
struct PRINTER_INFO_2A {
    char* pServerName;
    char* pPrinterName;
    char* pShareName;
    char* pPortName;
    char* pDriverName;
    char* pComment;
    char* pLocation;
    DEVMODEA* pDevMode;
    char* pSepFile;
    char* pPrintProcessor;
    char* pDatatype;
    char* pParameters;
    void* pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};

// The printer's name comes before the server's, the reverse of level 2. With 8-byte pointers the
// members take 20 bytes but the record 24, so step through an array by sizeof.
struct PRINTER_INFO_4A {
    char* pPrinterName;
    char* pServerName;
    DWORD Attributes;
};

struct PRINTER_INFO_5A {
    char* pPrinterName;
    char* pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
};

struct DRIVER_INFO_1A {
    char* pName;
};

// With 8-byte pointers, four bytes of padding follow cVersion, which makes the record 48 bytes.
struct DRIVER_INFO_2A {
    DWORD cVersion;
    char* pName;
    char* pEnvironment;
    char* pDriverPath;
    char* pDataFile;
    char* pConfigFile;
};

// The size of one printer or driver record of an information level (0 for a level not served):
// buffers are sized as records first and their strings behind.
constexpr DWORD printerInfoSize(DWORD level) {
    // Level 3 falls through to 0 like an unknown level, so test for 0 before multiplying by a
    // count; otherwise an unserved level would look like one that needs no room. Four level 2
    // records of 136 bytes put the first string at 544.
    switch (level) {
        case 1:
            return sizeof(PRINTER_INFO_1A);
        case 2:
            return sizeof(PRINTER_INFO_2A);
        case 4:
            return sizeof(PRINTER_INFO_4A);
        case 5:
            return sizeof(PRINTER_INFO_5A);
        default:
            return 0;
    }
}
constexpr DWORD driverInfoSize(DWORD level) {
    return level == 1 ? sizeof(DRIVER_INFO_1A) : level == 2 ? sizeof(DRIVER_INFO_2A) : 0;
}

// Units are a hundred times finer than in DEVMODEA: A4 is 210000 by 297000 here and 2100 by 2970
// there.
struct FORM_INFO_1A {
    DWORD Flags;
    char* pName;
    SIZEL Size;           // thousandths of a millimetre
    // Edges measured from the sheet's top left corner, not margins: the right margin is the width
    // in Size less the right edge.
    RECTL ImageableArea;  // thousandths of a millimetre
};

struct JOB_INFO_1A {
    DWORD JobId;
    char* pPrinterName;
    char* pMachineName;
    char* pUserName;
    char* pDocument;
    char* pDatatype;
    char* pStatus;
    // JOB_STATUS_ bits; a text in pStatus, when there is one, takes precedence for display.
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted;
};

// Error numbers of the spooler calls.
inline constexpr DWORD ERROR_INVALID_LEVEL = 124;
inline constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
inline constexpr DWORD ERROR_INVALID_PRINTER_COMMAND = 1803;
inline constexpr DWORD ERROR_UNKNOWN_PRINTER_DRIVER = 1797;
inline constexpr DWORD ERROR_INVALID_FORM_NAME = 1902;
inline constexpr DWORD ERROR_PRINT_CANCELLED = 63;
inline constexpr DWORD ERROR_NOT_FOUND = 1168;
inline constexpr DWORD ERROR_CANCELLED = 1223;
inline constexpr DWORD ERROR_INVALID_PRINTER_STATE = 1906;
inline constexpr DWORD RPC_S_SERVER_UNAVAILABLE = 1722;

// EnumPrinters flags.
inline constexpr DWORD PRINTER_ENUM_DEFAULT = 0x00000001;
// These are bits, so kinds combine: local printers and connections together are 0x2 | 0x4 = 0x6.
inline constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
inline constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x00000004;
inline constexpr DWORD PRINTER_ENUM_NAME = 0x00000008;
inline constexpr DWORD PRINTER_ENUM_REMOTE = 0x00000010;
inline constexpr DWORD PRINTER_ENUM_SHARED = 0x00000020;
inline constexpr DWORD PRINTER_ENUM_NETWORK = 0x00000040;
inline constexpr DWORD PRINTER_ENUM_ICON8 = 0x00800000;

// Printer attributes and status bits.
inline constexpr DWORD PRINTER_ATTRIBUTE_QUEUED = 0x00000001;
inline constexpr DWORD PRINTER_ATTRIBUTE_DIRECT = 0x00000002;
inline constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x00000004;
inline constexpr DWORD PRINTER_ATTRIBUTE_SHARED = 0x00000008;
inline constexpr DWORD PRINTER_ATTRIBUTE_NETWORK = 0x00000010;
inline constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
// Status bits reuse the numbers of the attributes: 0x8 is a shared printer in Attributes but a
// paper jam in Status.
inline constexpr DWORD PRINTER_STATUS_PAUSED = 0x00000001;
inline constexpr DWORD PRINTER_STATUS_ERROR = 0x00000002;
inline constexpr DWORD PRINTER_STATUS_PAPER_JAM = 0x00000008;
inline constexpr DWORD PRINTER_STATUS_PAPER_OUT = 0x00000010;
inline constexpr DWORD PRINTER_STATUS_OFFLINE = 0x00000080;
inline constexpr DWORD PRINTER_STATUS_BUSY = 0x00000200;
inline constexpr DWORD PRINTER_STATUS_PRINTING = 0x00000400;
inline constexpr DWORD PRINTER_STATUS_TONER_LOW = 0x00020000;
inline constexpr DWORD PRINTER_STATUS_DOOR_OPEN = 0x00400000;

// Job status bits and SetJob commands.
inline constexpr DWORD JOB_STATUS_PAUSED = 0x00000001;
inline constexpr DWORD JOB_STATUS_ERROR = 0x00000002;
inline constexpr DWORD JOB_STATUS_DELETING = 0x00000004;
inline constexpr DWORD JOB_STATUS_SPOOLING = 0x00000008;
inline constexpr DWORD JOB_STATUS_PRINTING = 0x00000010;
inline constexpr DWORD JOB_STATUS_PRINTED = 0x00000080;
// Commands are plain numbers, not bits: 3 cancels a job and is not pause and resume together.
inline constexpr DWORD JOB_CONTROL_PAUSE = 1;
inline constexpr DWORD JOB_CONTROL_RESUME = 2;
inline constexpr DWORD JOB_CONTROL_CANCEL = 3;
inline constexpr DWORD JOB_CONTROL_RESTART = 4;
inline constexpr DWORD JOB_CONTROL_DELETE = 5;

// Form flags.
inline constexpr DWORD FORM_USER = 0;
inline constexpr DWORD FORM_BUILTIN = 1;
inline constexpr DWORD FORM_PRINTER = 2;

// DEVMODE fields and values.
inline constexpr WORD DM_SPECVERSION = 0x0401;
// Bits for dmFields. Orientation, paper size and copies together give 0x1 | 0x2 | 0x100 = 0x103.
inline constexpr DWORD DM_ORIENTATION = 0x00000001;
inline constexpr DWORD DM_PAPERSIZE = 0x00000002;
inline constexpr DWORD DM_PAPERLENGTH = 0x00000004;
inline constexpr DWORD DM_PAPERWIDTH = 0x00000008;
inline constexpr DWORD DM_SCALE = 0x00000010;
inline constexpr DWORD DM_COPIES = 0x00000100;
inline constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
inline constexpr DWORD DM_PRINTQUALITY = 0x00000400;
inline constexpr DWORD DM_COLOR = 0x00000800;
inline constexpr DWORD DM_DUPLEX = 0x00001000;
inline constexpr DWORD DM_YRESOLUTION = 0x00002000;
inline constexpr DWORD DM_TTOPTION = 0x00004000;
inline constexpr DWORD DM_COLLATE = 0x00008000;
inline constexpr DWORD DM_FORMNAME = 0x00010000;
inline constexpr DWORD DM_MEDIATYPE = 0x02000000;
inline constexpr SHORT DMORIENT_PORTRAIT = 1;
inline constexpr SHORT DMORIENT_LANDSCAPE = 2;
inline constexpr SHORT DMCOLOR_MONOCHROME = 1;
inline constexpr SHORT DMCOLOR_COLOR = 2;
inline constexpr SHORT DMDUP_SIMPLEX = 1;
inline constexpr SHORT DMDUP_VERTICAL = 2;
inline constexpr SHORT DMDUP_HORIZONTAL = 3;
inline constexpr SHORT DMCOLLATE_FALSE = 0;
inline constexpr SHORT DMCOLLATE_TRUE = 1;
inline constexpr SHORT DMPAPER_LETTER = 1;
inline constexpr SHORT DMPAPER_A4 = 9;
// Paper ids from here up are a driver's own; the same holds for bins from DMBIN_USER.
inline constexpr SHORT DMPAPER_USER = 256;
inline constexpr SHORT DMBIN_UPPER = 1;
inline constexpr SHORT DMBIN_AUTO = 7;
inline constexpr SHORT DMBIN_USER = 256;

// DocumentProperties modes and answers.
inline constexpr DWORD DM_UPDATE = 1;
// Modes share numbers with the dmFields bits: 2 is DM_COPY as a mode but DM_PAPERSIZE in dmFields.
inline constexpr DWORD DM_COPY = 2;
inline constexpr DWORD DM_PROMPT = 4;
inline constexpr DWORD DM_MODIFY = 8;
// The same modes under the names that tell their direction. Merging the caller's settings and
// returning the result is 8 | 2 = 10.
inline constexpr DWORD DM_OUT_BUFFER = DM_COPY;
inline constexpr DWORD DM_IN_PROMPT = DM_PROMPT;
inline constexpr DWORD DM_IN_BUFFER = DM_MODIFY;

// DeviceCapabilities indexes.
inline constexpr WORD DC_FIELDS = 1;
inline constexpr WORD DC_PAPERS = 2;
inline constexpr WORD DC_PAPERSIZE = 3;
inline constexpr WORD DC_MINEXTENT = 4;
inline constexpr WORD DC_MAXEXTENT = 5;
inline constexpr WORD DC_BINS = 6;
inline constexpr WORD DC_DUPLEX = 7;
inline constexpr WORD DC_SIZE = 8;
inline constexpr WORD DC_EXTRA = 9;
inline constexpr WORD DC_VERSION = 10;
inline constexpr WORD DC_DRIVER = 11;
inline constexpr WORD DC_BINNAMES = 12;
inline constexpr WORD DC_ENUMRESOLUTIONS = 13;
inline constexpr WORD DC_PAPERNAMES = 16;
inline constexpr WORD DC_ORIENTATION = 17;
inline constexpr WORD DC_COPIES = 18;
inline constexpr WORD DC_COLLATE = 22;
inline constexpr WORD DC_COLORDEVICE = 32;

// Record widths of the DeviceCapabilities name lists.
inline constexpr std::size_t kPaperNameChars = 64;
inline constexpr std::size_t kBinNameChars = 24;
