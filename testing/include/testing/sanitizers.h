#pragma once
// FLARION_TEST_ASAN is 1 in a build with AddressSanitizer, whichever compiler made it (gcc says so
// with __SANITIZE_ADDRESS__, clang through __has_feature), with the leak checker's interface.
#if defined(__SANITIZE_ADDRESS__)
#define FLARION_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FLARION_TEST_ASAN 1
#endif
#endif
#ifndef FLARION_TEST_ASAN
#define FLARION_TEST_ASAN 0
#endif
#if FLARION_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif
