#pragma once
// Eight-lane float vectors for the hot kernels (GCC vector extensions): two SSE registers on the
// baseline build, one AVX register on x86-64-v3.

#include <cstring>

namespace beautyHot {

typedef float v8f __attribute__((vector_size(32)));
typedef int v8i __attribute__((vector_size(32)));

inline v8f load(const float *p)
{
    v8f v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline v8f splat(float f)
{
    return v8f{f, f, f, f, f, f, f, f};
}

} // namespace beautyHot
