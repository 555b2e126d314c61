// Whether the build runs under a sanitizer, for the few places that must
// step aside for one: GCC says so with __SANITIZE_*__, Clang with
// __has_feature.
#pragma once

#if defined(__has_feature)
#define DUSK_SUPPORT_HAS_FEATURE(feature) __has_feature(feature)
#else
#define DUSK_SUPPORT_HAS_FEATURE(feature) 0
#endif

namespace support {

#if defined(__SANITIZE_ADDRESS__) || DUSK_SUPPORT_HAS_FEATURE(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__) || DUSK_SUPPORT_HAS_FEATURE(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif

}  // namespace support

#undef DUSK_SUPPORT_HAS_FEATURE
