/*
 * Keeps a registry table of two flag words per printer driver and finds the pair for one driver. A
 * load first brings the built-in rows in the key up to date, then looks for a value for the driver
 * with its data file, and after that for the driver alone. Seeding has to come first because the
 * lookup reads only the key, never the built-in table. The words found stay in the object until a
 * later successful load replaces them, and GetFlags hands them out by number.
 */
#include "printers/printer_driver_data.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/print_reg_key.h"
#include "platform/base/byte_io.h"
#include "platform/registry/key_contents.h"
#include "platform/registry/store_control.h"
#include "settings/utilities.h"

namespace pressroom {

// The names are compared with the driver file name up to its first dot. The row count in the
// header must move with the table: too many rows do not compile, and too few leave entries with a
// null name. A row of two zeros still matters, since it lets the load of that driver succeed.
// Changing a row here replaces the stored value at the next load.
const std::array<DriverDataRow, kDriverDataRowCount> kDriverDataRows = {{
    {"ADOBEPS", 0x01200040, 0x00000005},
    {"CANONLBP", 0x20000000, 0},
    {"DEC3500", 0x08000000, 0},
    {"DESKJETC", 0x08000000, 0},
    {"DL6UI", 0, 0x00000100},
    {"EFAX3010", 0, 0x00000100},
    {"ENVOYD7", 0, 0x00000008},
    {"ENVOYDRV", 0x00020000, 0},
    {"EPL2", 0x00000080, 0},
    {"EPS600", 0x08000000, 0},
    {"EPSON24", 0x00002080, 0},
    {"EPSON9", 0x00000080, 0},
    {"FAXABLTY", 0x00400000, 0},
    {"FAXITDRV", 0x00480000, 0},
    {"HPDESKJET", 0x00100104, 0},
    {"HPDJ850C", 0x08000000, 0},
    {"HPFDJC04", 0x08000000, 0},
    {"HPLJ5P", 0x09800400, 0},
    {"HPPCL", 0x00000010, 0x00000002},
    {"HPPCL5C", 0x01800400, 0},
    {"HPPCL5E", 0x01800520, 0},
    {"HPPCL5F", 0x01800400, 0},
    {"HPPCL5G", 0x01800400, 0},
    {"HPPCL5MS", 0x81800400, 0x00000002},
    {"HPPLOT", 0x00000001, 0},
    {"HPRDJC01", 0x08000000, 0},
    {"HPRDJC03", 0, 0x00000080},
    {"HPSPR_A", 0x81800400, 0},
    {"IBM4029", 0x00008000, 0},
    {"IJ4076", 0x00000200, 0},
    {"INTLPCL5", 0x00000100, 0},
    {"LEXPS", 0x01000000, 0},
    {"LMPCL5C", 0x81800400, 0x00000002},
    {"LMPCL5D", 0x01800500, 0},
    {"META_DRV", 0x00004000, 0},
    {"MLTDL1", 0, 0x00000100},
    {"OKI300", 0x00000100, 0},
    {"OKI9", 0x00000080, 0},
    {"PAN24_11", 0x00000080, 0},
    {"PANSCALE", 0x00000080, 0},
    {"PANSON24", 0x00000080, 0x00000020},
    {"PCL5", 0x09800400, 0},
    {"PCL5EMS", 0x81800400, 0x00000002},
    {"PCL5MS", 0, 0x00000002},
    {"PDFKD", 0, 0x00000100},
    {"PDFWRITR", 0x00020000, 0},
    {"PROPRINT", 0x00000080, 0},
    {"PSCRIPT", 0x01200000, 0x00000005},
    {"QLFXDRVR", 0x08481000, 0},
    {"TTY", 0x00000009, 0},
    {"WINFAX", 0x00481000, 0},
    {"PSCRIPT5", 0, 0},
}};

namespace {

// Two 32-bit words, the size both written by seedRows and demanded by the lookup.
constexpr DWORD kEntrySize = 8;

std::string keyPath() { return GetPressRoomRegistryPath() + kDriverDataKey; }

BOOL seedRows(foundation::CPrintRegKey& key) {
    // 52 values on every printer's load. The rows the key already holds as they are seeded
    // are left alone, so a load that finds the table whole writes nothing (and a print does not
    // end by flushing the store); the others go in one transaction rather than one per value.
    // A refused write ends the rows; those before it are kept.
    std::map<std::string, std::vector<BYTE>> stored;
    // If the contents cannot be read, the map stays empty and every row is written.
    if (platform::registry::KeyContents contents;
        platform::registry::readKeyContents(key.handle(), contents) == ERROR_SUCCESS) {
        // A value of another type under a built-in name is left out, so it counts as missing and
        // is overwritten as REG_BINARY.
        for (auto& value : contents.values)
            if (value.type == REG_BINARY)
                stored.emplace(platform::registry::foldName(value.name), std::move(value.data));
    }
    std::optional<platform::registry::WriteBatch> batch;
    for (const DriverDataRow& row : kDriverDataRows) {
        platform::ByteWriter out;
        out.u32(row.first).u32(row.second);
        // Both sides pass through foldName, so a stored name is looked up in the same form it was
        // filed under.
        const auto found = stored.find(platform::registry::foldName(row.name));
        if (found != stored.end() && found->second == out.data()) continue;
        // The transaction is opened at the first row that differs; a whole table never opens one.
        if (!batch) batch.emplace();
        if (!key.SetBinary(row.name, out.data().data(), kEntrySize)) {
            (void)batch->commit();
            return FALSE;
        }
    }
    // No batch means nothing had to be written, which is success.
    return !batch || batch->commit() == ERROR_SUCCESS ? TRUE : FALSE;
}

// Reads an entry: 1 when the value is a REG_BINARY that fits 8 bytes, with its size in *size.
BOOL readEntry(foundation::CPrintRegKey& key, const std::string& name, DWORD& first, DWORD& second,
               DWORD* size) {
    // Only a value of exactly 8 bytes sets the two words. A shorter one still returns TRUE with
    // its size and leaves them untouched, so callers must check the size.
    std::array<std::uint8_t, kEntrySize> bytes{};
    *size = kEntrySize;
    if (!key.GetBinary(name.c_str(), bytes.data(), size)) return FALSE;
    if (*size == kEntrySize) {
        platform::ByteReader in(bytes);
        (void)in.u32(first);  // cannot fail: 8 bytes are there
        (void)in.u32(second);
    }
    return TRUE;
}

}  // namespace

BOOL CPrinterDriverData::SeedDriverData() {
    foundation::CPrintRegKey key(keyPath().c_str(), foundation::kDefaultKeyAccess);
    if (!key.handle()) return FALSE;
    return seedRows(key);
}

// On failure the two words keep what an earlier load left, although the names have already been
// replaced.
BOOL CPrinterDriverData::Load(const char* driverFile, const char* dataFile) {
    const std::string file = driverFile ? driverFile : "";
    // "PSCRIPT5.DLL" gives "PSCRIPT5". A name without a dot is kept whole, because find then
    // returns npos.
    m_driver_name = file.substr(0, file.find('.'));
    m_data_file_name = dataFile ? dataFile : "";

    foundation::CPrintRegKey key(keyPath().c_str(), foundation::kDefaultKeyAccess);
    // A table that could not be brought up to date ends the load before any lookup.
    if (!key.handle() || !seedRows(key)) return FALSE;

    DWORD size = 0;
    if (!m_data_file_name.empty()) {
        DWORD first = 0;
        DWORD second = 0;
        // The data file name keeps its extension here, unlike the driver name.
        const std::string name = m_driver_name + "::" + m_data_file_name;
        // A value of the wrong size is passed over here, and the search goes on with the driver's
        // own value.
        if (readEntry(key, name, first, second, &size) && size == kEntrySize) {
            m_first = first;
            m_second = second;
            return TRUE;
        }
        // Tells readers of GetDataFileName that the words do not come from a value for this data
        // file.
        m_data_file_name.clear();
    }
    DWORD first = 0;
    DWORD second = 0;
    if (!readEntry(key, m_driver_name, first, second, &size)) return FALSE;
    // Under the driver's own name a shorter value, say of 4 bytes, counts as found with no flags
    // set.
    if (size != kEntrySize) first = second = 0;
    m_first = first;
    m_second = second;
    return TRUE;
}

DWORD CPrinterDriverData::GetFlags(INT which) const {
    if (which == 1) return m_first;
    if (which == 2) return m_second;
    return 0;
}

}  // namespace pressroom
