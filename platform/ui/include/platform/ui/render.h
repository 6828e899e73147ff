#pragma once
// A window as a person would see it: the window (with its frame, when it has one) and its
// visible children painted (each asks its parent for its colours, so the dialog's theme shows)
// and put together in z-order into one 24-bit image of the window's size, each child clipped to
// its parent; then the visible popups it owns (dropped lists, calendars, nested dialogs) where
// they lie over it.
#include <filesystem>
#include <optional>

#include "platform/gdi/device.h"
#include "platform/ui/export.h"
#include "platform/window/window.h"

namespace platform::ui {

// Paints the window and its children now and writes the picture as a PNG file; false when the
// window is not one of this process's or the file cannot be written.
PLATFORM_UI_EXPORT bool renderWindowPng(HWND window, const std::filesystem::path& file);
// The same picture in memory (nullopt for a window that is not one of this process's).
PLATFORM_UI_EXPORT std::optional<gdi::SurfaceImage> renderWindowImage(HWND window);

}  // namespace platform::ui
