/*
 * Saves a set of print settings to one binary registry value and reads it back. Both directions
 * walk the same table of stored fields, which fixes the order and kind of each item, and the bytes
 * pass through a buffer in memory. The settings' date and the device values are not in that table,
 * so a load leaves them as they were. Field access by number comes from the print settings code,
 * and the page definition uses the record codec.
 */
#include "settings/persistent_print_settings.h"

#include "foundation/print_reg_key.h"
#include "platform/base/byte_io.h"
#include "platform/registry/registry.h"
#include "printers/records.h"

namespace pressroom {

namespace {

// Far above any real setting (about a kilobyte); a larger value is not read into memory.
constexpr DWORD kMaxStoredSize = 16u << 20;

}  // namespace

CPersistentPrintSettings::CPersistentPrintSettings(const char* keyPath, const char* valueName,
                                                   const tagFORM* form, const char* printerName,
                                                   DWORD generalMask, DWORD layoutMask,
                                                   DWORD outputMask)
    : CPrintSettings(form, printerName, generalMask, layoutMask, outputMask),
      m_value_name(valueName ? valueName : ""),
      m_key_path(keyPath ? keyPath : "") {}

std::vector<std::uint8_t> CPersistentPrintSettings::ToStoredValue() const {
    platform::ByteWriter out;
    // A copy is used because stringField needs a record it may change, while this method is const.
    PrintSettingsValues values = m_values;
    for (const StoredField& field : kStoredOrder) {
        switch (field.kind) {
            case StoredKind::Dword: {
                DWORD value = 0;
                getDwordField(values, field.number, value);
                out.u32(value);
                break;
            }
            case StoredKind::String:
                // The pointer is used unchecked, so each entry marked String in kStoredOrder must
                // name a string member.
                out.zeroTerminated(*stringField(values, field.number));
                break;
            case StoredKind::PageDefinition:
                encodePageDefinition(values.PageDefinition, out);
                break;
        }
    }
    return out.take();
}

BOOL CPersistentPrintSettings::FromStoredValue(std::span<const std::uint8_t> bytes) {
    platform::ByteReader in(bytes);
    for (const StoredField& field : kStoredOrder) {
        switch (field.kind) {
            case StoredKind::Dword: {
                DWORD value = 0;
                if (!in.u32(value)) return FALSE;
                // Fields are written straight into the live settings as they are read. A caller
                // that needs all or nothing has to load into a separate object.
                setDwordField(m_values, field.number, value);
                break;
            }
            case StoredKind::String: {
                std::string text;
                // Reading into a local string leaves the field untouched when the bytes run out
                // before the closing zero.
                if (!in.zeroTerminated(text)) return FALSE;
                *stringField(m_values, field.number) = std::move(text);
                break;
            }
            case StoredKind::PageDefinition:
                if (!decodePageDefinition(in, m_values.PageDefinition)) return FALSE;
                break;
        }
    }
    return TRUE;
}

BOOL CPersistentPrintSettings::Load() {
    foundation::CPrintRegKey key(m_key_path.c_str(), KEY_READ);
    if (!key.handle()) return FALSE;
    const DWORD size = key.GetValueSize(m_value_name.c_str());
    // A size of 0 ends the load here, so an empty value counts as a failure and no field changes.
    if (size == 0 || size > kMaxStoredSize) return FALSE;
    std::vector<std::uint8_t> buffer(size);
    DWORD read = size;
    // The second size check rejects a value that became shorter between the size query and the
    // read, which would leave zeros at the end of the buffer.
    if (!key.GetBinary(m_value_name.c_str(), buffer.data(), &read) || read != size) return FALSE;
    return FromStoredValue(buffer);
}

BOOL CPersistentPrintSettings::Save() const {
    // The bytes are complete before the key is opened, so the registry receives the whole setting
    // in one write.
    const std::vector<std::uint8_t> bytes = ToStoredValue();
    // Read access too: the key checks a value's protection before it writes over it.
    foundation::CPrintRegKey key(m_key_path.c_str(), foundation::kDefaultKeyAccess);
    if (!key.handle()) return FALSE;
    // A value that could not be written is a failed save, not a quiet success.
    return key.SetBinary(m_value_name.c_str(), bytes.data(), static_cast<DWORD>(bytes.size()));
}

}  // namespace pressroom
