#pragma once
// The job server's optional event log, and the string-valued settings under one registry key
// (the logging switch, the don't-show-again choices of the error reporter).
#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/types.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"

namespace spoolhost {

class IDataPropertiesAccessor {
public:
    virtual ~IDataPropertiesAccessor() = default;
    virtual bool open(const char* subkey) = 0;
    virtual void close() = 0;
    virtual bool read(const char* name, std::string& text) = 0;
    virtual bool write(const char* name, const char* text) = 0;
};

class RegistryPropertiesAccessor final : public IDataPropertiesAccessor {
public:
    RegistryPropertiesAccessor(HKEY root, std::string basePath);
    RegistryPropertiesAccessor(const RegistryPropertiesAccessor&) = delete;
    RegistryPropertiesAccessor& operator=(const RegistryPropertiesAccessor&) = delete;

    // Creates or opens root\base\subkey (one backslash between the two, however they end).
    bool open(const char* subkey) override;
    void close() override;
    // True when the value exists; only a string value changes `text`.
    bool read(const char* name, std::string& text) override;
    bool write(const char* name, const char* text) override;

private:
    platform::registry::UniqueKey m_key;
    HKEY m_root;
    std::string m_base_path;
};

class IEventLogging {
public:
    virtual ~IEventLogging() = default;
    virtual int write(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// Entries go to a file begun afresh at the first entry of each run (mode 0600), each after a
// header line with the thread, process and tick count. Any thread may write.
class CEventLoggingToFile final : public IEventLogging {
public:
    static constexpr std::size_t kMessageSize = 4096;
    static constexpr DWORD kFlushAfter = 0x100000;

    // Accepted only while the file is not open: 1, else 0.
    int setFileName(const char* name);
    int write(const char* format, ...) override __attribute__((format(printf, 2, 3)));

private:
    platform::kernel::UniqueKernelHandle m_file;
    std::string m_file_name;
    std::mutex m_lock;
    char m_message[kMessageSize] = {};
    DWORD m_written_since_flush = 0;
};

// The engine's settings key under HKEY_CURRENT_USER.
inline constexpr char kEngineKeyPath[] = "Software\\Veltrane\\Scriptora Flarion\\PressRoom\\14";

// The event log of the settings: under the engine key's "PrintLogging" (created when
// missing), "Activate" equal to "ON" in any letter case turns logging on into the file named
// by "Filename"; otherwise there is none.
std::unique_ptr<IEventLogging> openEventLog(IDataPropertiesAccessor& settings);

}  // namespace spoolhost
