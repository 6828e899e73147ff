#pragma once
// The class library's root object with run-time class information.
//
// Every class that takes part declares one static `CRuntimeClass` record naming itself and its
// base; `IsKindOf` walks the chain of bases. A class made with DECLARE_DYNCREATE can also be
// created from its record, as the class library does for exceptions and settings objects.
#include "platform/base/types.h"
#include "platform/classlib/export.h"

class CObject;

struct PLATFORM_CLASSLIB_EXPORT CRuntimeClass {
    const char* m_lpszClassName;
    INT m_nObjectSize;
    const CRuntimeClass* m_pBaseClass;
    CObject* (*m_pfnCreateObject)();  // null unless the class can be created from its record

    // A new object of the class (the caller owns it), or null when it cannot be created.
    CObject* CreateObject() const;
    // True when this class is `base` or derives from it.
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

class PLATFORM_CLASSLIB_EXPORT CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const CRuntimeClass* klass) const;

    static const CRuntimeClass classCObject;
    static const CRuntimeClass* GetThisClass();
    static const CRuntimeClass* _GetBaseClass();

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// GetThisClass answers the class's own record, _GetBaseClass its base's: a class in another
// library reaches both through them.
#define DECLARE_DYNAMIC(class_name)                                                        \
public:                                                                                    \
    static const CRuntimeClass class##class_name;                                          \
    static const CRuntimeClass* GetThisClass() { return &class##class_name; }              \
    static const CRuntimeClass* _GetBaseClass() { return class##class_name.m_pBaseClass; } \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

#define FLARION_IMPLEMENT_RUNTIMECLASS(class_name, base_name, create)                         \
    const CRuntimeClass class_name::class##class_name = {                                     \
        #class_name, static_cast<INT>(sizeof(class_name)), RUNTIME_CLASS(base_name), create}; \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_name) \
    FLARION_IMPLEMENT_RUNTIMECLASS(class_name, base_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_name)                 \
    CObject* class_name::CreateObject() { return new class_name; } \
    FLARION_IMPLEMENT_RUNTIMECLASS(class_name, base_name, &class_name::CreateObject)
