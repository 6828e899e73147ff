#pragma once
// Silences one GCC warning for the code between the two macros, where GCC reports a fault that
// cannot happen there; each use says why. Other compilers see nothing.
#if defined(__GNUC__) && !defined(__clang__)
#define PLATFORM_GCC_PRAGMA(text) _Pragma(#text)
#define PLATFORM_GCC_IGNORE_BEGIN(warning) \
    PLATFORM_GCC_PRAGMA(GCC diagnostic push) PLATFORM_GCC_PRAGMA(GCC diagnostic ignored warning)
#define PLATFORM_GCC_IGNORE_END PLATFORM_GCC_PRAGMA(GCC diagnostic pop)
#else
#define PLATFORM_GCC_IGNORE_BEGIN(warning)
#define PLATFORM_GCC_IGNORE_END
#endif
