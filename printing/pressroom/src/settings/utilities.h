#pragma once
// Small routines that several parts of pressroom share.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/types.h"
#include "platform/classlib/collections.h"

namespace pressroom {

// Copies `text` into a caller's buffer of `size` bytes: cut to size - 1 bytes at a UTF-8
// boundary and always terminated; nothing is written for a null buffer or a size of 0.
void copyToBuffer(std::string_view text, char* buffer, std::size_t size);
// A buffer size a caller passes as a signed number: negative sizes count as 0.
inline std::size_t callerBufferSize(INT size) {
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

// "HKEY_CURRENT_USER\Software\Veltrane\Scriptora Flarion\PressRoom\14\": every pressroom key is
// below it.
std::string GetPressRoomRegistryPath();
// 1 when the system default locale measures in metric units.
BOOL IsMetricLocale();
// 1 when an entry of exactly that path (no wildcards) exists and is not a folder.
BOOL FileExists(const char* path);
// Binding edge of four binding offsets: 4 bottom, 3 top, 2 right, 1 left (tested in that order),
// 0 for none.
INT GetBindingEdge(INT left, INT top, INT right, INT bottom);
// Puts `items` into the combo box `combo` (refilled only when its entries differ from them, their
// order aside) and selects the first entry that begins with `select` (null: none) when the
// selected text differs from it. 1 when the box changed.
BOOL FillComboFromList(HWND combo, const CStringArray& items, const char* select);

}  // namespace pressroom
