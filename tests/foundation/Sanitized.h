#pragma once
// Whether the test program was built with a sanitizer, and how much slower
// its code runs then: a time limit that stands for an amount of work is
// scaled by it, and a bound on the heap or the resident size, which the
// sanitizer's own allocator and quarantine change, is not checked.

#if defined(__has_feature)
#define ZAVRA_TEST_HAS_FEATURE(feature) __has_feature(feature)
#else
#define ZAVRA_TEST_HAS_FEATURE(feature) 0
#endif

namespace zavra::test {

#if defined(__SANITIZE_THREAD__) || ZAVRA_TEST_HAS_FEATURE(thread_sanitizer)
inline constexpr double kSanitizerSlowdown = 8.0;
#elif defined(__SANITIZE_ADDRESS__) || ZAVRA_TEST_HAS_FEATURE(address_sanitizer)
inline constexpr double kSanitizerSlowdown = 4.0;
#else
inline constexpr double kSanitizerSlowdown = 1.0;
#endif
inline constexpr bool kSanitized = kSanitizerSlowdown > 1.0;

}  // namespace zavra::test
