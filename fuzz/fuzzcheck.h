#pragma once
// A property that must hold for every input: when it fails, the input is a finding, so the
// fuzzer stops and keeps it (abort), in every build type.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(cond, what)                                                                     \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "property failed: %s (%s:%d: %s)\n", what, __FILE__, __LINE__, #cond); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// Splits the fuzzer's input: the first byte picks a variant, the rest is the text.
inline unsigned char fuzzPick(const unsigned char*& data, std::size_t& size)
{
    if (size == 0)
        return 0;
    unsigned char c = data[0];
    ++data;
    --size;
    return c;
}
