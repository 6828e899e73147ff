/*
 * Gives submit commands and job records the same numbered access to their three client values,
 * reading with loadLe32 and writing with storeLe32 on the field that one shared template picks.
 */
#include "printing/queue_records.h"

namespace spoolhost {
namespace {

template <typename Record>
auto* clientValueField(Record& record, int which) {
    switch (which) {
        case 1:
            return &record.client_value1[0];
        case 2:
            return &record.client_value2[0];
        // Every number but 1 and 2 lands here: 0 or 7 reads or overwrites client_value3.
        default:
            return &record.client_value3[0];
    }
}

}  // namespace

DWORD SubmitJobCommand::clientValue(int which) const {
    return loadLe32(clientValueField(*this, which));
}
void SubmitJobCommand::setClientValue(int which, DWORD value) {
    storeLe32(clientValueField(*this, which), value);
}
DWORD PrintJobRecord::clientValue(int which) const {
    return loadLe32(clientValueField(*this, which));
}
void PrintJobRecord::setClientValue(int which, DWORD value) {
    storeLe32(clientValueField(*this, which), value);
}

}  // namespace spoolhost
