#pragma once
// The test surface of pressroom's dialogs, for the headless dialog driver (uiscript): the dialog
// session that opens the Print and Page Setup sheets, the About and named-settings dialogs, the
// controls it drives alone (calendar, history combo box, Page Setup preview), the form records
// it fills and the module reset between runs. Nothing else of pressroom's internals is offered
// outside its own tests.
#include "engine/module_state.h"
#include "printers/printer_info_update.h"
#include "printers/records.h"
#include "printing/print_interface.h"
#include "ui/dialog_session.h"
#include "ui/edit_calendar.h"
#include "ui/history_combo_box.h"
#include "ui/named_settings_dialog.h"
#include "ui/page_setup_preview.h"
#include "ui/print_about_dialog.h"
