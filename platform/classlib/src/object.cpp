/*
 * Holds the records and walks behind the run-time class information, with the exception base and
 * part of the string array. IsKindOf asks the object for its record through a virtual call, and
 * IsDerivedFrom then follows the base pointers until they end at CObject's null.
 */
#include "platform/classlib/object.h"

#include <algorithm>
#include <cstring>

#include "platform/classlib/collections.h"
#include "platform/classlib/exception.h"

const CRuntimeClass CObject::classCObject = {"CObject", static_cast<INT>(sizeof(CObject)), nullptr,
                                             nullptr};

const CRuntimeClass* CObject::GetThisClass() { return RUNTIME_CLASS(CObject); }

const CRuntimeClass* CObject::_GetBaseClass() { return nullptr; }

const CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

BOOL CObject::IsKindOf(const CRuntimeClass* klass) const {
    return GetRuntimeClass()->IsDerivedFrom(klass);
}

CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* klass = this; klass != nullptr; klass = klass->m_pBaseClass) {
        // Records are compared by address, not by name, so each class needs a single record.
        if (klass == base) return TRUE;
    }
    return FALSE;
}

IMPLEMENT_DYNAMIC(CException, CObject)

BOOL CException::GetErrorMessage(char* buffer, UINT max, UINT* help_context) const {
    if (buffer != nullptr && max > 0) buffer[0] = '\0';
    if (help_context != nullptr) *help_context = 0;
    return FALSE;
}

int CException::ReportError(UINT, UINT) { return 0; }

void CException::Delete() {
    // Nothing may touch the object after this line, as it may be gone.
    if (m_bAutoDelete) delete this;
}

IMPLEMENT_DYNAMIC(CStringArray, CObject)

void CStringArray::RemoveAt(INT_PTR index, INT_PTR count) {
    if (index < 0 || count < 0 || index > GetSize()) return;
    const auto first = m_items.begin() + index;
    // The count is cut to what is left, so erase cannot run past the end.
    m_items.erase(first, first + std::min<INT_PTR>(count, GetSize() - index));
}
