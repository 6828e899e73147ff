// Form records from clients and stored 68-byte form values, and the size searches over them.
//
// Input: a 344-byte form record followed by any number of 68-byte stored values. Each value
// becomes a form of the list (named by its position); the record is searched for in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "printers/form_list.h"

namespace {

bool validName(const std::string& name) {
    return name.size() <= pressroom::kFormNameMax && (name.empty() || name.back() != ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pressroom;
    platform::ByteReader in(std::span(data, size));
    tagFORM record{};
    if (!decodeForm(in, record)) return 0;

    CForm form;
    form.FromRecord(record);
    if (!validName(form.GetName())) std::abort();
    tagFORM out{};
    form.ToRecord(out);
    if (out.name[kFormNameMax] != 0 || recordName(out) != form.GetName()) std::abort();
    CForm copy(form);
    tagFORM copied{};
    copy.ToRecord(copied);
    if (!FormRecordsEqual(out, copied)) std::abort();

    CFormList list;
    const std::size_t offset = kFormRecordSize;
    for (std::size_t at = offset, n = 0; at + kStoredFormSize <= size; at += kStoredFormSize, ++n) {
        auto stored = std::make_unique<CForm>();
        if (!stored->FromStoredValue(std::span(data + at, kStoredFormSize))) std::abort();
        const auto back = stored->ToStoredValue();
        if (!std::equal(back.begin(), back.end(), data + at) &&
            (data[at + 38] | data[at + 39]) == 0)
            std::abort();
        stored->SetName('F' + std::to_string(n % 8));
        list.Add(std::move(stored));
    }
    list.AddRecord(record);
    BOOL rotated = 0;
    INT deviation = 0;
    list.FindBySize(record.width, record.height, TRUE);
    list.FindBySizeRotated(record.width, record.height, FALSE, &rotated);
    list.FindSmallestFit(record, &deviation, TRUE);
    list.FindSmallestFitOfKind(record, &deviation, FALSE);
    list.FindById(static_cast<WORD>(record.paperId));
    list.Remove(form.GetName());
    return 0;
}
