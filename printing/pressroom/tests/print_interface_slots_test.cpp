// The slot of every interface method, read from its pointer to member (the Itanium ABI keeps
// 1 + the byte offset in the vtable for a virtual method), against the tables clients call by.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "printers/printer_info_update.h"
#include "printing/print_interface.h"

using namespace pressroom;

namespace {

// Copies the member pointer's words and turns the first into a vtable index, so no object is
// needed and nothing is called. With 8-byte pointers, the method in slot 11 sits at byte offset
// 88, its first word is 89, and (89 - 1) / 8 gives 11. Method is deduced from the argument, so the
// named method must not be overloaded: the address of an overloaded name has no single type to
// deduce.
template <typename Method>
std::ptrdiff_t slotOf(Method method) {
    // The ABI lays out a pointer to member function as two pointer-sized words: the function
    // address or vtable offset, then the adjustment to `this`. Another size stops the build here,
    // before memcpy could read past the end of a smaller value.
    static_assert(sizeof(Method) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t parts[2];
    // No cast turns a pointer to member into an integer, so its bytes are copied instead.
    std::memcpy(parts, &method, sizeof parts);
    // For a non-virtual method the first word is the function's address, which is even, while an
    // offset plus 1 is odd because vtable entries are pointer-aligned. The result -1 equals no
    // index in a table, so a method that stops being virtual fails its comparison.
    if ((parts[0] & 1) == 0) return -1;  // not virtual
    // The cast keeps the division signed, since sizeof is unsigned and would convert the other
    // operand. The second word, the adjustment to `this`, has no bearing on the slot.
    return (parts[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// One row of an expected table: the slot read from the compiled interface, beside the name to
// print when it is wrong. The expected slot is not stored, because the row's position in the table
// gives it.
struct Slot {
    const char* name;
    std::ptrdiff_t slot;
};

// Each listed method must sit at its place in the list.
void expectInOrder(const std::vector<Slot>& table) {
    // EXPECT rather than ASSERT lets the loop run on, so one run names each listed method that is
    // out of place. A method inserted into the interface at slot 5 but not into the table moves
    // the later ones up by one, and each row from index 5 on is reported. The comparison goes no
    // further than the rows given, and an empty table passes. The index is cast to the signed type
    // of slot, so a slot of -1 is compared as -1.
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(table[i].slot, static_cast<std::ptrdiff_t>(i)) << table[i].name;
}

// Makes the text and the member pointer from one spelling of the name, so a failure message cannot
// name a different method from the one measured. A name the interface lacks is a compile error.
#define SLOT(Interface, Name) \
    Slot { #Name, slotOf(&Interface::Name) }
// Expands to three rows, parted by commas, for the head of a braced table. They fill indexes 0 to
// 2, so the interface's own first method is expected at 3.
#define UNKNOWN_SLOTS(Interface) \
    SLOT(Interface, QueryInterface), SLOT(Interface, AddRef), SLOT(Interface, Release)

}  // namespace

// Pins the vtable order of IDocPrint. A caller that reaches a method by number depends on this
// order and not on names, so a reordering would make it call a different method. Three checks back
// each other up: the length of the table, the order of its rows, and literal numbers for some of
// the slots.
TEST(PrintInterfaceSlots, DocumentInterfaceHas178MethodsAfterIUnknownInTableOrder) {
// Undefined again straight after the table, so that so short a macro name cannot alter later code.
#define D(Name) SLOT(IDocPrint, Name)
    // The order of the rows is itself the expectation, so they must not be sorted or regrouped. A
    // number at the end of a name is in general not its slot: GetSettingsValue6 is row 26.
    // Reserved95, Reserved107 and Reserved108 do stand at the rows they are numbered for, and they
    // keep the methods after them in place.
    const std::vector<Slot> table = {UNKNOWN_SLOTS(IDocPrint),
                                     D(Initialize),
                                     D(SetPageSizeLimits),
                                     D(PrintDialog),
                                     D(PrintDialogFromClient),
                                     D(PageSetupDialog),
                                     D(EditPageDefinition),
                                     D(ShowStatusWindow),
                                     D(SetParentWindow),
                                     D(GetPrinterCount),
                                     D(GetPrinterNameLists),
                                     D(GetPrinterName),
                                     D(QueryDefaultPrinterName),
                                     D(GetDriverName),
                                     D(GetPort),
                                     D(GetDriverFile),
                                     D(GetDevModeSize),
                                     D(GetDevMode),
                                     D(GetLandscapeAngle),
                                     D(GetDuplexCapable),
                                     D(GetMoreThanTwoColours),
                                     D(GetCopiesField),
                                     D(GetGraphicsModeKnown),
                                     D(GetEPSPrinting),
                                     D(GetSettingsValue6),
                                     D(GetOutputFileName),
                                     D(IsPrintQualityDpi),
                                     D(GetPixelsPerInchX),
                                     D(GetPixelsPerInchY),
                                     D(GetPrintQuality),
                                     D(GetCopies),
                                     D(GetPrintRange),
                                     D(GetPageRangeText),
                                     D(GetSettingsText2),
                                     D(GetSettingsText3),
                                     D(GetSettingsText4),
                                     D(GetSettingsText5),
                                     D(GetSettingsValue40),
                                     D(GetSettingsValue45),
                                     D(GetColour),
                                     D(GetSettingsValue38),
                                     D(GetSettingsValue5),
                                     D(GetSettingsValue39),
                                     D(GetDuplexMode),
                                     D(GetSettingsValue32),
                                     D(GetDuplex),
                                     D(GetCollate),
                                     D(GetSettingsValue42),
                                     D(GetInitialFont),
                                     D(GetLanguage),
                                     D(GetDriverFlags),
                                     D(GetMinimumMargins),
                                     D(GetFormPrintableArea),
                                     D(CreatePrinterDC),
                                     D(CreatePrinterIC),
                                     D(GetPageDefinitionSource),
                                     D(GetFacadeValue3),
                                     D(GetSettingsValue28),
                                     D(GetSettingsValue29),
                                     D(GetFacadeValue4),
                                     D(GetExtraValue2),
                                     D(GetSettingsValue18),
                                     D(GetSettingsValue23),
                                     D(GetSettingsValue24),
                                     D(GetSettingsPageDefinition),
                                     D(SetSettingsPageDefinition),
                                     D(GetSettingsValue26),
                                     D(GetSettingsText1),
                                     D(GetSettingsValue30),
                                     D(SelectPrinter),
                                     D(SetSettingsValue6),
                                     D(SetPrintQualityX),
                                     D(SetResolutionY),
                                     D(SetPrintQuality),
                                     D(SetCopies),
                                     D(SetPrintRange),
                                     D(SetPageRangeText),
                                     D(SetSettingsText2),
                                     D(SetSettingsText3),
                                     D(SetSettingsText4),
                                     D(SetSettingsText5),
                                     D(SetSettingsValue40),
                                     D(SetSettingsValue45),
                                     D(SetColour),
                                     D(SetSettingsValue38),
                                     D(SetSettingsValue5),
                                     D(SetSettingsValue39),
                                     D(SetOutputFileName),
                                     D(SetFacadeValue1),
                                     D(SetFacadeValue2),
                                     D(SetDuplexMode),
                                     D(SetSettingsValue32),
                                     D(SetFacadeMode),
                                     D(Reserved95),
                                     D(SetCollate),
                                     D(SetInitialFont),
                                     D(SetOutputFolder),
                                     D(SetDocumentFileName),
                                     D(GetDocumentFileName),
                                     D(SetExtraValue1),
                                     D(SetExtraValue2),
                                     D(GetPageCount),
                                     D(GetPageNames),
                                     D(CountPagesOfKind),
                                     D(FindPageByName),
                                     D(Reserved107),
                                     D(Reserved108),
                                     D(GetPageForms),
                                     D(GetPageFormsOfKind),
                                     D(AddForm),
                                     D(DeleteForm),
                                     D(ChangeForm),
                                     D(MatchPageForm),
                                     D(MatchPrinterForm),
                                     D(FindStandardFit),
                                     D(MatchStandardForm),
                                     D(FindPageById),
                                     D(SetEnvelopeZipBox),
                                     D(SetEnvelopeFarEast),
                                     D(GetEnvelopeZipBox),
                                     D(GetEnvelopeFarEast),
                                     D(GetPageDefinition),
                                     D(SetPageDefinition),
                                     D(GetDefaultPageDefinition),
                                     D(SaveNamedSettings),
                                     D(DeleteNamedSettings),
                                     D(ApplyNamedSettings),
                                     D(SelectNamedSettings),
                                     D(GetDefaultSettingsName),
                                     D(GetDefaultSettingsName2),
                                     D(GetFirstPage),
                                     D(GetLastPage),
                                     D(SetFirstPage),
                                     D(SetLastPage),
                                     D(GetSettingsValue9),
                                     D(SetSettingsValue9),
                                     D(GetSettingsText6),
                                     D(SetSettingsText6),
                                     D(GetSettingsText7),
                                     D(SetSettingsText7),
                                     D(GetDate),
                                     D(SetDate),
                                     D(GetSettingsValue10),
                                     D(SetSettingsValue10),
                                     D(AddExtraPropertyPage),
                                     D(GetExtraPropertyPage),
                                     D(GetSettingsValue49),
                                     D(SetSettingsValue49),
                                     D(GetSettingsValue50),
                                     D(SetSettingsValue50),
                                     D(GetSettingsValue51),
                                     D(SetSettingsValue51),
                                     D(GetSettingsValue47),
                                     D(SetSettingsValue47),
                                     D(GetSettingsValue48),
                                     D(SetSettingsValue48),
                                     D(SetFacadeSelection),
                                     D(SetSettingsValue12),
                                     D(GetSettingsValue12),
                                     D(GetFacadeMap),
                                     D(SetSettingsValue52),
                                     D(GetSettingsValue52),
                                     D(SetSettingsValue53),
                                     D(GetSettingsValue53),
                                     D(SetSettingsValue54),
                                     D(GetSettingsValue54),
                                     D(GetFacadeRecords),
                                     D(SetFacadeValue3),
                                     D(GetPaperFeed),
                                     D(GetSettingsValue55),
                                     D(SetSettingsValue55),
                                     D(SetSettingsValue26),
                                     D(SetSettingsText1),
                                     D(SetSettingsValue30),
                                     D(QueryExtraValue2),
                                     D(GetSettingsValue43),
                                     D(HasSettingsPrinter),
                                     D(IsPrinterReachable),
                                     D(SetUseSystemDialog)};
#undef D
    // Catches what the order check cannot: with the last row left out, the other 180 would still
    // be in order. The three IUnknown rows and 178 others make 181, at indexes 0 to 180. ASSERT
    // ends the test here, so a table of the wrong length is reported once and not as a run of
    // shifted rows.
    ASSERT_EQ(table.size(), 3u + 178u);
    expectInOrder(table);
    // The slots spoolhost calls by number.
    EXPECT_EQ(slotOf(&IDocPrint::Initialize), 3);
    // These numbers are written out apart from the table. If GetPrinterCount and
    // GetPrinterNameLists swapped places in both the interface and the table, the length and order
    // checks would still pass, but this line would find 12 instead of 11.
    EXPECT_EQ(slotOf(&IDocPrint::GetPrinterCount), 11);
    EXPECT_EQ(slotOf(&IDocPrint::GetPrinterName), 13);
    EXPECT_EQ(slotOf(&IDocPrint::GetDevModeSize), 18);
    EXPECT_EQ(slotOf(&IDocPrint::GetDevMode), 19);
    EXPECT_EQ(slotOf(&IDocPrint::GetFormPrintableArea), 54);
    EXPECT_EQ(slotOf(&IDocPrint::SelectPrinter), 71);
    EXPECT_EQ(slotOf(&IDocPrint::MatchPrinterForm), 115);
    EXPECT_EQ(slotOf(&IDocPrint::MatchStandardForm), 117);
    EXPECT_EQ(slotOf(&IDocPrint::GetPaperFeed), 170);
    // The last of the 181 rows, so a method added to the interface anywhere before it moves this
    // number.
    EXPECT_EQ(slotOf(&IDocPrint::SetUseSystemDialog), 180);
}

// Applies the same order check to three smaller interfaces. Each list sets how far its interface
// is checked, so a method appended to an interface needs a row here to be covered.
TEST(PrintInterfaceSlots, ApplicationSpoolerAndUpdateServerInterfaces) {
    // The braced list becomes the vector parameter; IAppPrint's own methods are expected from
    // Initialize at 3 to GetText at 6.
    expectInOrder({UNKNOWN_SLOTS(IAppPrint), SLOT(IAppPrint, Initialize),
                   SLOT(IAppPrint, RefreshPrinters), SLOT(IAppPrint, GetTextLength),
                   SLOT(IAppPrint, GetText)});
    expectInOrder({UNKNOWN_SLOTS(IPrinterInfoUpdateServer), SLOT(IPrinterInfoUpdateServer, Advise),
                   SLOT(IPrinterInfoUpdateServer, Unadvise)});
// Several of these names are also Win32 functions, which the Windows headers can define as macros.
// An argument of S is expanded before SLOT turns it into text, so even then the message and the
// member pointer use the same spelling.
#define S(Name) SLOT(IPrintSpooler, Name)
    // The rows run from Initialize at 3 to IsInvalidHandle at 29; Lock, for example, must be in
    // slot 26.
    expectInOrder({UNKNOWN_SLOTS(IPrintSpooler),
                   S(Initialize),
                   S(GetOSVersion),
                   S(EnumPrinters),
                   S(EnumForms),
                   S(DeviceCapabilities),
                   S(DocumentProperties),
                   S(OpenPrinter),
                   S(ClosePrinter),
                   S(GetPrinter),
                   S(CreateDC),
                   S(CreateIC),
                   S(DeleteDC),
                   S(ResetDC),
                   S(GetDeviceCaps),
                   S(GetPrinterDriver),
                   S(GetGraphicsMode),
                   S(StartDoc),
                   S(EndDoc),
                   S(AbortDoc),
                   S(StartPage),
                   S(EndPage),
                   S(SetJob),
                   S(EnumJobs),
                   S(Lock),
                   S(Unlock),
                   S(IsLocked),
                   S(IsInvalidHandle)});
#undef S
}
