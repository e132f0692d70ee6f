// Whether this build runs under AddressSanitizer, for the few cases that the sanitizer
// itself changes: a capped address space cannot hold its shadow memory, and it prints a
// warning of its own when asked for more than it can ever allocate.
#pragma once

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool address_sanitizer = true;
#else
inline constexpr bool address_sanitizer = false;
#endif
#else
inline constexpr bool address_sanitizer = false;
#endif

}  // namespace testsupport
