// sanitizer.h -- whether this build has AddressSanitizer: g++ defines __SANITIZE_ADDRESS__,
// clang (the fuzz build) answers __has_feature(address_sanitizer) instead.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define DF_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DF_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef DF_ADDRESS_SANITIZER
#define DF_ADDRESS_SANITIZER 0
#endif
