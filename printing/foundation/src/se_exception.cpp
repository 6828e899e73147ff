/*
 * Turns a structured exception into a C++ throw of a heap-allocated CSeException pointer, which
 * the catcher releases with Delete(). A breakpoint returns normally and nothing is thrown.
 */
#include "foundation/se_exception.h"

#include <new>

namespace foundation {

IMPLEMENT_DYNCREATE(CSeException, CException)

CSeException::CSeException(EXCEPTION_POINTERS* pointers) : m_pointers(pointers) {
    if (pointers != nullptr && pointers->ExceptionRecord != nullptr)
        m_code = pointers->ExceptionRecord->ExceptionCode;
}

BOOL CSeException::GetErrorMessage(char*, UINT, UINT*) const { return FALSE; }

int CSeException::ReportError(UINT, UINT) { return 0; }

void TzSeTranslator(unsigned code, EXCEPTION_POINTERS* pointers) {
    // The code in the record outranks the argument, which counts only when there is no record.
    const DWORD record_code = pointers != nullptr && pointers->ExceptionRecord != nullptr
                                  ? pointers->ExceptionRecord->ExceptionCode
                                  : code;
    if (record_code == EXCEPTION_BREAKPOINT) return;
    auto* exception = new (std::nothrow) CSeException(pointers);
    if (exception == nullptr) return;
    throw exception;
}

}  // namespace foundation
