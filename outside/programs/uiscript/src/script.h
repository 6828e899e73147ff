#pragma once
// uiscript's script: one action per line, parsed whole before the dialog opens, then run one
// line each time the dialog's modal loop has nothing to do, on the innermost modal window.
//
//   click ID                  a person's click on the control
//   check ID [0|1]            click a check box or radio button until it is as asked (default 1)
//   type ID "text"            focus the control and type the text
//   choose ID INDEX|"text"    pick a combo box, list view, tab or tree item
//   key NAME [ctrl] [shift]   press a key (F1-F12, Enter, Esc, Tab, Space, Up, Down, Left,
//                             Right, Home, End, PgUp, PgDn, Delete, Backspace, A-Z, 0-9)
//   mouse X Y down|up|move    the mouse at X, Y of the innermost dialog's client area
//   page N                    a person's click on tab N of a property sheet (from 0)
//   answer BUTTON             the next message box gets BUTTON (ok, cancel, yes, no, abort,
//                             retry, ignore, tryagain, continue)
//   files PATH...|cancel      the next open or save question's answer
//   ok | cancel | apply       press the dialog's (or sheet's) button
// Blank lines and lines starting with "#" are skipped.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace uiscript {

enum class Verb { Click, Check, Type, Choose, Key, Mouse, Page, Answer, Files, Ok, Cancel, Apply };

struct Action {
    Verb verb = Verb::Ok;
    std::size_t line = 0;  // from 1
    int id = 0;            // control id; key code; mouse X; page; message box button
    int number = 0;        // check value; choose index (-1: by text); mouse Y
    std::string text;      // typed or chosen text; mouse "down", "up" or "move"
    bool ctrl = false;
    bool shift = false;
    std::vector<std::string> paths;  // files; empty: cancel
};

struct ParseError {
    std::size_t line = 0;
    std::string message;
};

struct Parsed {
    std::vector<Action> actions;
    std::optional<ParseError> error;
};

// Reads a whole script; the first bad line ends the reading with its error.
Parsed parseScript(std::string_view text);

// The virtual key of a key name (case does not matter), 0 for none.
int keyCode(std::string_view name);

}  // namespace uiscript
