#pragma once
// Whether the test program was built with a sanitizer, and how much slower
// its code runs then: a time limit that stands for an amount of work is
// scaled by it, and a bound on the heap or the resident size, which the
// sanitizer's own allocator and quarantine change, is not checked.

namespace zavra::test {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
inline constexpr double kSanitizerSlowdown = 8.0;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
inline constexpr double kSanitizerSlowdown = 4.0;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
inline constexpr double kSanitizerSlowdown = 8.0;
#elif __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
inline constexpr double kSanitizerSlowdown = 4.0;
#else
inline constexpr bool kSanitized = false;
inline constexpr double kSanitizerSlowdown = 1.0;
#endif
#else
inline constexpr bool kSanitized = false;
inline constexpr double kSanitizerSlowdown = 1.0;
#endif

}  // namespace zavra::test
