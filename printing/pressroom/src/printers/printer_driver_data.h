#pragma once
// CPrinterDriverData: two quirk words of a printer driver, looked up by the driver's file name
// and data file name in the "Driver Data" key. The built-in table is written there before every
// lookup, so that values under other names (a driver we do not know, or one driver with one data
// file, named "DRIVER::DATAFILE") are honoured while the built-in rows always hold.
#include <array>
#include <string>

#include "platform/base/types.h"
#include "platform/classlib/object.h"

namespace pressroom {

inline constexpr const char* kDriverDataKey = "Driver Data";
// Bit of the second word that marks a fax driver: its printer is given no paper bins.
inline constexpr DWORD kDriverFlagFax = 0x00080000;

struct DriverDataRow {
    const char* name;
    DWORD first;
    DWORD second;
};
inline constexpr std::size_t kDriverDataRowCount = 52;
extern const std::array<DriverDataRow, kDriverDataRowCount> kDriverDataRows;

class CPrinterDriverData : public CObject {
public:
    // The driver name is the driver file cut before its first "."; a value named
    // "DRIVER::DATAFILE" wins over one named "DRIVER". 1 when a value of 8 bytes was read, or one
    // of another size under the driver's name (both words are then 0).
    BOOL Load(const char* driverFile, const char* dataFile);
    // 1: the first word, 2: the second, anything else 0.
    DWORD GetFlags(INT which) const;
    // Writes the built-in rows in table order, stopping at the first write that fails; the
    // answer is the last write's result (0 when the key cannot be opened).
    BOOL SeedDriverData();

    const std::string& GetDriverName() const { return m_driver_name; }
    // Emptied when no value for the driver and this data file exists.
    const std::string& GetDataFileName() const { return m_data_file_name; }

private:
    std::string m_driver_name;
    std::string m_data_file_name;
    DWORD m_first = 0;
    DWORD m_second = 0;
};

}  // namespace pressroom
