#pragma once
// pressroom's Page Setup sheet, named settings dialog and page definition dialog, each opened
// in an application's session as the application opens it.
//
//   page-setup APP                the document's Page Setup (its page definition)
//   named-settings APP            the named settings of the application
//   page-definition new|edit NAME a new definition (from the default form) or the named one
#include <memory>

#include "dialogs.h"

namespace uiscript {

std::unique_ptr<Openable> openPageSetup(const DialogArguments& arguments);
std::unique_ptr<Openable> openNamedSettings(const DialogArguments& arguments);
std::unique_ptr<Openable> openPageDefinition(const DialogArguments& arguments);

}  // namespace uiscript
