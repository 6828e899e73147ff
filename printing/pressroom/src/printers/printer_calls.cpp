// The printer's spooler calls: opening and closing, reading its records and testing it with a
// job enumeration.
#include <cstring>

#include "locked.h"
#include "platform/kernel/handles.h"
#include "printers/printer.h"

namespace pressroom {

namespace {

constexpr HRESULT kInsufficientBuffer = static_cast<HRESULT>(0x8007007Au);
constexpr HRESULT kMoreData = static_cast<HRESULT>(0x800700EAu);
// Room for the strings behind a record on the first try.
constexpr DWORD kStringRoom = 1040;

// The access status that a job enumeration's result leaves.
HRESULT accessStatusOf(HRESULT hr) {
    if (hr == 0 || hr == 1) return 0;
    if (hr == E_ACCESSDENIED || hr == kRpcServerUnavailable || hr == kPrinterDeleted) return hr;
    if (hr == kRpcCallFailed || hr == kRpcCallFailedDne) return kRpcServerUnavailable;
    return E_ACCESSDENIED;
}

}  // namespace

HRESULT CPrinter::OpenHandle(HANDLE* handle) {
    if (!handle) return E_INVALIDARG;
    *handle = INVALID_HANDLE_VALUE;
    const std::string name = GetName();
    BOOL result = FALSE;
    const HRESULT hr = m_spooler->OpenPrinter(name.c_str(), handle, nullptr, &result);
    if (FAILED(hr) || !result) {
        *handle = INVALID_HANDLE_VALUE;
        return FAILED(hr) ? hr : E_FAIL;
    }
    return S_OK;
}

HRESULT CPrinter::CloseHandle(HANDLE* handle) {
    if (!handle) return E_INVALIDARG;
    if (m_spooler->IsInvalidHandle(*handle)) {
        *handle = INVALID_HANDLE_VALUE;
        return E_INVALIDARG;
    }
    BOOL result = FALSE;
    const HRESULT hr = m_spooler->ClosePrinter(*handle, &result);
    *handle = INVALID_HANDLE_VALUE;
    return hr;
}

HRESULT CPrinter::readRecord(bool driver, DWORD level, std::vector<BYTE>& buffer, HANDLE handle) {
    const DWORD record = driver ? driverInfoSize(level) : printerInfoSize(level);
    if (record == 0) return E_INVALIDARG;
    HANDLE own = INVALID_HANDLE_VALUE;
    if (m_spooler->IsInvalidHandle(handle)) {
        const HRESULT opened = OpenHandle(&own);
        if (FAILED(opened)) return opened;
        handle = own;
    }
    DWORD size = record + kStringRoom;
    HRESULT hr = S_OK;
    for (int attempt = 0; attempt < 2; ++attempt) {
        buffer.assign(size, 0);
        DWORD needed = 0;
        BOOL result = FALSE;
        hr = driver ? m_spooler->GetPrinterDriver(handle, nullptr, level, buffer.data(), size,
                                                  &needed, &result)
                    : m_spooler->GetPrinter(handle, level, buffer.data(), size, &needed, &result);
        if (SUCCEEDED(hr) && result) {
            hr = S_OK;
            break;
        }
        if (SUCCEEDED(hr)) hr = E_FAIL;
        if (needed <= size) break;
        size = needed + 1;
    }
    if (own != INVALID_HANDLE_VALUE) CloseHandle(&own);
    if (FAILED(hr)) buffer.clear();
    return hr;
}

HRESULT CPrinter::GetPrinterInfo(DWORD level, std::vector<BYTE>& buffer, HANDLE handle) {
    return readRecord(false, level, buffer, handle);
}

HRESULT CPrinter::GetDriverInfo(DWORD level, std::vector<BYTE>& buffer, HANDLE handle) {
    return readRecord(true, level, buffer, handle);
}

HRESULT CPrinter::EnumJobs(DWORD* count, std::vector<BYTE>* buffer, HANDLE handle) {
    HANDLE own = INVALID_HANDLE_VALUE;
    HRESULT hr = S_OK;
    if (m_spooler->IsInvalidHandle(handle)) {
        hr = OpenHandle(&own);
        handle = own;
    }
    std::vector<BYTE> local;
    std::vector<BYTE>& jobs = buffer ? *buffer : local;
    jobs.clear();
    if (SUCCEEDED(hr)) {
        DWORD needed = 0;
        DWORD returned = 0;
        BOOL result = FALSE;
        // Without a caller for the jobs, the first job is question enough: a queue of many
        // held jobs would otherwise be fetched whole at every test. A printer that answers
        // "more" has answered; asking again would fetch the jobs a second time (and a job added
        // meanwhile would make the printer look inaccessible).
        const bool test_only = !count && !buffer;
        const DWORD jobs_asked = test_only ? 1 : 0xFFFFFFFF;
        hr = m_spooler->EnumJobs(handle, 0, jobs_asked, 1, nullptr, 0, &needed, &returned, &result);
        const bool more = hr == kInsufficientBuffer || hr == kMoreData;
        if (more && test_only) {
            hr = S_OK;
        } else if (more) {
            jobs.assign(needed, 0);
            hr = m_spooler->EnumJobs(handle, 0, 0xFFFFFFFF, 1, jobs.data(), needed, &needed,
                                     &returned, &result);
        }
        if (count) *count = SUCCEEDED(hr) ? returned : 0;
    }
    if (own != INVALID_HANDLE_VALUE) CloseHandle(&own);
    const HRESULT status = accessStatusOf(hr);
    m_access_status.store(status);
    return status;
}

}  // namespace pressroom
