#pragma once
// NERL_SANITIZED, NERL_ADDRESS_SANITIZER and NERL_THREAD_SANITIZER say which
// sanitizer instruments this build, as GCC (__SANITIZE_ADDRESS__,
// __SANITIZE_THREAD__) and clang (__has_feature) tell it.

#if defined(__SANITIZE_ADDRESS__)
#define NERL_ADDRESS_SANITIZER 1
#endif
#if defined(__SANITIZE_THREAD__)
#define NERL_THREAD_SANITIZER 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NERL_ADDRESS_SANITIZER 1
#endif
#if __has_feature(thread_sanitizer)
#define NERL_THREAD_SANITIZER 1
#endif
#endif
#if defined(NERL_ADDRESS_SANITIZER) || defined(NERL_THREAD_SANITIZER)
#define NERL_SANITIZED 1
#endif
