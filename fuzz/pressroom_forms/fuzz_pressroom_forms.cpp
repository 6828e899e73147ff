// Form records as jobs carry them (344 bytes, any values) through the document slots that
// spoolhost and clients hand them to, on the fixture printers: the printer match, the standard
// match, the printable area and a page definition made of the record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>

#include "engine/print_spooler_object.h"
#include "platform/registry/store_control.h"
#include "platform/resources/resources.h"
#include "test_engine.h"

namespace {

struct Fixture {
    Fixture() {
        const auto run = std::filesystem::temp_directory_path() / "pressroom_forms_fuzz";
        std::filesystem::create_directories(run);
        std::filesystem::permissions(run, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        ::setenv("FLARION_PRINTERS", PRESSROOM_FORMS_PRINTERS, 1);
        ::setenv("FLARION_SPOOLER", "file", 1);
        ::setenv("FLARION_RUNTIME_DIR", run.c_str(), 1);
        ::setenv("FLARION_DATA_DIR", PRESSROOM_LANG "/..", 1);
        ::setenv("FLARION_UI_LANGUAGE", "EN", 1);
        platform::registry::useMemoryStore();
        bundle.reset(platform::loadBundle("pressroomIntl"));
        platform::setResourceSource(bundle.get());
        spooler = new pressroom::CPrintSpooler;
        engine = std::make_unique<pressroom_testing::TestEngine>(spooler);
        document = new pressroom::CDocPrint(engine.get());
        if (document->Initialize(0, "EN", pressroom::kAppCodeSR9, nullptr, 1) != S_OK ||
            document->SelectPrinter("Laser") != 0)
            std::abort();
    }

    platform::UniqueBundle bundle;
    pressroom::CPrintSpooler* spooler;
    std::unique_ptr<pressroom_testing::TestEngine> engine;
    pressroom::CDocPrint* document;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pressroom;
    static Fixture fixture;
    CDocPrint& document = *fixture.document;
    platform::ByteReader in(std::span(data, size));
    tagFORM wanted{};
    if (!decodeForm(in, wanted)) return 0;

    tagFORM found{};
    BOOL matched = 0;
    document.MatchPrinterForm(&wanted, &found, &matched);
    if (matched && recordName(found).size() > kFormNameMax) std::abort();
    INT deviation = 0;
    document.MatchStandardForm(&wanted, &found, &deviation);
    if (deviation < -1) std::abort();
    INT rect[4] = {};
    document.GetFormPrintableArea(rect, &wanted);

    // A page definition of the record; a user form it defines is taken away again so that the
    // lists stay the fixture's.
    const std::string name = normaliseFormName(recordName(wanted));
    BOOL listed = 0;
    document.FindPageByName(name.c_str(), &found, &listed);
    const PageDefinitionRecord definition = MakePageDefinition(&wanted);
    document.SetPageDefinition(&definition, 0, kArrangementSingle, 0, 1, 1);
    if (!listed && !name.empty()) document.DeleteForm(name.c_str());
    return 0;
}
