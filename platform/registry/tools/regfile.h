#pragma once
// The registry's text form (REGEDIT4 in UTF-8), read and written through the registry API.
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Example]
//   "Text"="a \"quoted\" word"        REG_SZ
//   "Count"=dword:0000000a            REG_DWORD
//   "Blob"=hex:01,02,03               REG_BINARY
//   "Other"=hex(40000004):05,00,00,00 any other type word, in hexadecimal
//   @="the unnamed value"
//   "Old"=-                           removes the value Old
//
//   [-HKEY_CURRENT_USER\Software\Old]  removes the key and everything below it
//
// Export writes exactly the forms import reads, so a file that export wrote comes back from
// import and export unchanged, byte for byte. Import also reads the Unicode form, whose first line
// is "Windows Registry Editor Version 5.00", in UTF-16LE with a byte-order mark or in UTF-8: the
// same lines, but the data of hex(2) and hex(7) is UTF-16 text, stored here as UTF-8 as the
// registry keeps all text. Root names may be short: HKCR, HKCU, HKLM, HKU, HKCC.
#include <string>
#include <string_view>

#include "platform/base/expected.h"
#include "platform/base/types.h"

namespace regfile {

struct Error {
    DWORD code;           // Win32 error number
    std::string message;  // with the line number for a fault in the text
};

// Writes every key and value of the text and makes its removals; all or nothing. Removing a key
// or value that is not there is no error.
platform::Expected<bool, Error> importText(std::string_view text);
// The text of the key named by `path` (a root name, a backslash and the subkey path) and of
// everything below it.
platform::Expected<std::string, Error> exportText(std::string_view path);
// A listing for people: each value with its type, protection and link marks decoded.
platform::Expected<std::string, Error> dumpText(std::string_view path);

}  // namespace regfile
