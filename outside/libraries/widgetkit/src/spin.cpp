// Spin fields with measurement units.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "foundation/basekit.h"
#include "platform/window/input.h"
#include "platform/window/window.h"
#include "pressroom/widgetkit.h"

namespace {

// Base units in one shown unit; 1 for a plain number.
double baseUnitsPerUnit(int unit) {
    if (unit == 0) return 1.0;
    // The fallback to 1 keeps the factor positive and finite, since FormatValue divides by it.
    const double per = UNITConvertUnitToBase(unit, 0.0, 1.0);
    return per > 0 && std::isfinite(per) ? per : 1.0;
}

}  // namespace

// This limits the shown text; the stored value keeps its full precision.
void WUnitSpinBase::SetNumDecimalPlaces(UINT places) {
    m_decimals = std::min<UINT>(places, 6);
    ShowValue();
}

void WUnitSpinBase::SetUnit(int unit) {
    m_unit = unit;
    ShowValue();
}

// The maximum is raised to the minimum when it lies below it, as std::clamp needs ordered bounds:
// a range of 10 to 5 becomes 10 to 10. The parent isn't told when the value moves.
void WUnitSpinBase::SetRange(double minimum, double maximum) {
    if (!std::isfinite(minimum)) minimum = 0;
    if (!std::isfinite(maximum)) maximum = minimum;
    m_minimum = minimum;
    m_maximum = std::max(minimum, maximum);
    m_value = Clamp(m_value);
    ShowValue();
}

double WUnitSpinBase::Clamp(double value) const {
    if (!std::isfinite(value)) return m_minimum;
    return std::clamp(value, m_minimum, m_maximum);
}

void WUnitSpinBase::SetValue(double value) {
    m_value = Clamp(value);
    ShowValue();
}

std::string WUnitSpinBase::FormatValue(double value) const {
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", static_cast<int>(m_decimals),
                  value / baseUnitsPerUnit(m_unit));
    return text;
}

// std::from_chars takes neither leading spaces nor a plus sign, so both are skipped first. On
// failure *value is left untouched.
bool WUnitSpinBase::ParseText(const std::string& text, double* value) const {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && *begin == ' ') ++begin;
    if (begin < end && *begin == '+') ++begin;
    double shown = 0;
    const auto [rest, error] = std::from_chars(begin, end, shown);
    if (error != std::errc() || rest == begin) return false;
    // A unit name may follow ("21.0 cm"); it is the field's own unit either way.
    *value = Clamp(shown * baseUnitsPerUnit(m_unit));
    return true;
}

WSpinCtrl::WSpinCtrl() = default;
WSpinCtrl::~WSpinCtrl() = default;

void WSpinCtrl::ShowValue() {
    if (GetSafeHwnd() != nullptr) SetWindowText(FormatValue(GetValue()));
}

// The comparison comes after clamping, so stepping up at the maximum tells the parent nothing.
// When the parent is told, the new value is already set.
void WSpinCtrl::changeTo(double value) {
    const double before = GetValue();
    SetValue(value);
    if (GetValue() == before) return;
    CWnd* parent = GetParent();
    if (parent == nullptr) return;
    const auto id = static_cast<WORD>(GetDlgCtrlID());
    parent->SendMessage(WM_COMMAND, MAKELONG(id, static_cast<WORD>(WSPN_VALUECHANGED)),
                        reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

// Text without a number is replaced by the current value. The answer is TRUE when the value has
// changed, not merely when the text could be read.
BOOL WSpinCtrl::CommitText() {
    if (GetSafeHwnd() == nullptr) return FALSE;
    const double before = GetValue();
    double typed = 0;
    if (!ParseText(windowText(), &typed)) {
        ShowValue();
        return FALSE;
    }
    changeTo(typed);
    ShowValue();
    return GetValue() != before ? TRUE : FALSE;
}

LRESULT WSpinCtrl::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_KEYDOWN && (wparam == VK_UP || wparam == VK_DOWN)) {
        double step = GetIncrement();
        // Without an increment, one step is one unit of the last shown decimal: at 10000 base
        // units per millimetre and one decimal, 10000 / 10 = 1000, which is 0.1 mm.
        if (step <= 0) step = baseUnitsPerUnit(GetUnit()) / std::pow(10.0, GetNumDecimalPlaces());
        changeTo(GetValue() + (wparam == VK_UP ? step : -step));
        return 0;
    }
    const LRESULT result = CWnd::WindowProc(message, wparam, lparam);
    if (message == WM_KILLFOCUS) CommitText();
    return result;
}
