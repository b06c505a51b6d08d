#pragma once

// Tests that replace the allocator stand aside under sanitizers, which own malloc themselves.
// GCC announces its sanitizers with __SANITIZE_ADDRESS__ / __SANITIZE_THREAD__, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define K307_UNDER_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define K307_UNDER_SANITIZER 1
 #endif
#endif
