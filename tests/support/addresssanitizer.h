// Whether this build runs under the address sanitizer, whose allocator and
// quarantine change what memory limits and resident sizes mean.
#pragma once

namespace addresssanitizer {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool active = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool active = true;
#else
constexpr bool active = false;
#endif
#else
constexpr bool active = false;
#endif

} // namespace addresssanitizer
