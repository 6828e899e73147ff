// The count of running instances, shared by the user's processes through a file in the private
// temporary folder that is only touched while the guard mutex is held.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/byte_io.h"
#include "platform/base/data_folders.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/kernel/sync.h"
#include "schedule.h"

namespace {

using platform::kernel::UniqueKernelHandle;

// Owns the guard mutex for one scope; the count is written even when the wait timed out.
class GuardMutex {
public:
    // Asking for initial ownership works only when this call creates the mutex; an existing one
    // has to be waited for.
    explicit GuardMutex(const WStringEx& name) {
        m_handle = UniqueKernelHandle(CreateMutexA(nullptr, TRUE, name.c_str()));
        if (m_handle && GetLastError() == ERROR_ALREADY_EXISTS) {
            const DWORD wait =
                WaitForSingleObject(m_handle.get(), WQMXScheduleDataIter::kGuardWaitMs);
            // An abandoned wait also hands over ownership, so a process that died holding the
            // guard does not block the others.
            m_owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
        } else {
            m_owned = static_cast<bool>(m_handle);
        }
    }
    ~GuardMutex() {
        if (m_owned) ReleaseMutex(m_handle.get());
    }
    GuardMutex(const GuardMutex&) = delete;
    GuardMutex& operator=(const GuardMutex&) = delete;

private:
    UniqueKernelHandle m_handle;
    bool m_owned = false;
};

}  // namespace

// Lets go of the mutex only; the stored count is lowered by ReleaseInstance alone.
WQMXScheduleDataIter::~WQMXScheduleDataIter() {
    if (m_instance_mutex) ReleaseMutex(m_instance_mutex.get());
}

bool WQMXScheduleDataIter::readCount(int& count) const {
    std::ifstream in(m_instance_file.c_str(), std::ios::binary);
    unsigned char bytes[2] = {};
    if (!in.read(reinterpret_cast<char*>(bytes), 2)) return false;
    // Read as signed 16 bits: bytes FF FF give -1. A file shorter than two bytes leaves `count`
    // untouched.
    count = static_cast<std::int16_t>(platform::u16At(bytes, 0));
    return true;
}

void WQMXScheduleDataIter::writeCount(int count) const {
    const char bytes[2] = {static_cast<char>(count & 0xFF), static_cast<char>((count >> 8) & 0xFF)};
    (void)platform::writeFileReplacing(m_instance_file.c_str(), std::string_view(bytes, 2));
}

// Needs the instance name set first, since the file path is worked out once and then kept. The
// caller counts itself, so without a usable path the answer is 1 and nothing is shared.
int WQMXScheduleDataIter::CountRunningInstances() {
    m_instance_count = 1;
    if (m_instance_file.IsEmpty()) {
        if (const auto folder = platform::temporaryFolder()) {
            const std::string name = std::string("_TMP") + m_instance_name.c_str();
            if (const auto file = platform::resolveBeneath(*folder, name)) {
                m_instance_file = file->c_str();
            }
        }
    }
    // Taken before the instance mutex is created, so that finding out who came first and updating
    // the file form one step for other processes.
    const GuardMutex guard(WStringEx("_TMP_") + m_instance_name.c_str());
    m_instance_mutex = UniqueKernelHandle(
        CreateMutexA(nullptr, TRUE, (WStringEx("MUTEX_") + m_instance_name).c_str()));
    const bool existed = m_instance_mutex && GetLastError() == ERROR_ALREADY_EXISTS;
    if (m_instance_file.IsEmpty()) return m_instance_count;
    // Only an existing mutex makes the file's number count: a second process reads 1 and writes 2.
    // Otherwise a number left by an earlier run is overwritten with 1.
    if (existed) {
        int count = 0;
        if (readCount(count)) m_instance_count = count + 1;
    }
    writeCount(m_instance_count);
    return m_instance_count;
}

int WQMXScheduleDataIter::ReleaseInstance() {
    // Lowers the shared count at most once per object; later calls return the number kept from the
    // first. With a stored 2 the file becomes 1; with a stored 1 the file is removed and the
    // result is 0, which is how kind 6 recognises the last instance.
    if (m_instance_count > 0 && !m_instance_file.IsEmpty() && !m_released) {
        m_released = true;
        const GuardMutex guard(WStringEx("_TMP_") + m_instance_name.c_str());
        int count = 0;
        if (readCount(count)) m_instance_count = count;
        m_instance_count -= 1;
        if (m_instance_count != 0) {
            writeCount(m_instance_count);
        } else {
            std::error_code ec;
            std::filesystem::remove(m_instance_file.c_str(), ec);
        }
    }
    if (m_instance_mutex) {
        // The instance mutex was created owned only by its first creator; releasing one this
        // thread does not own fails harmlessly.
        ReleaseMutex(m_instance_mutex.get());
        // An open handle keeps the mutex name alive, and a later start would then take this
        // instance for a running one.
        m_instance_mutex.reset();
    }
    return m_instance_count;
}
