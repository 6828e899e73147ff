// pressroom's page setup dialogs in a session of an application.
#include "pressroom_setup_dialogs.h"

#include "pressroom_dialogs.h"
#include "printers/records.h"
#include "ui/named_settings_dialog.h"

namespace uiscript {
namespace {

// Opens the page setup, named settings and page definition dialogs in a session. The open
// functions check the arguments first and return null when they do not fit, so the run functions
// rely on them unchecked. Page setup and named settings take the application from their single
// argument, while the page definition dialog is tied to kAppCodeSR9 and receives its arguments
// whole.
INT_PTR runPageSetup(pressroom::DialogSession& session, const DialogArguments&) {
    INT result = 0;
    session.GetDocument().PageSetupDialog(&result);
    return result;
}

INT_PTR runNamedSettings(pressroom::DialogSession& session, const DialogArguments&) {
    pressroom::CPrintNamedSettingsDialog dialog(session.GetUIInterface(), &session.GetMainWindow());
    return dialog.DoModal();
}

INT_PTR runPageDefinition(pressroom::DialogSession& session, const DialogArguments& arguments) {
    pressroom::CPrintUIInterface* ui = session.GetUIInterface();
    const bool create = arguments.front() == "new";
    // at(1) exists here because openPageDefinition lets "edit" through only with two arguments.
    const std::string name = create ? ui->GetDefaultFormName() : arguments.at(1);
    pressroom::tagFORM record{};
    // A name that is not found still opens the dialog, with the name set in the record.
    if (!ui->FindFormByName(name.c_str(), 0, &record)) pressroom::SetRecordName(record, name);
    INT origin = 0;
    INT new_origin = 0;
    return ui->RunPageDefinitionDialog(&record, create ? 1 : 0, 0, &origin, &new_origin);
}

}  // namespace

std::unique_ptr<Openable> openPageSetup(const DialogArguments& arguments) {
    return arguments.size() == 1 ? openForApplication(arguments, runPageSetup) : nullptr;
}

std::unique_ptr<Openable> openNamedSettings(const DialogArguments& arguments) {
    return arguments.size() == 1 ? openForApplication(arguments, runNamedSettings) : nullptr;
}

std::unique_ptr<Openable> openPageDefinition(const DialogArguments& arguments) {
    const bool create = arguments.size() == 1 && arguments[0] == "new";
    const bool edit = arguments.size() == 2 && arguments[0] == "edit";
    if (!create && !edit) return nullptr;
    return std::make_unique<SessionDialog>(pressroom::kAppCodeSR9, runPageDefinition, arguments);
}

}  // namespace uiscript
