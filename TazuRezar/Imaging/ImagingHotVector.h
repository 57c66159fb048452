#pragma once
// Float and integer vectors for the hot-path kernels (GCC vector extensions): one AVX register
// of 8 lanes in the x86-64-v3 build, one SSE register of 4 lanes in the baseline build (which
// has no 8-lane compare or select: the compiler would split those into single lanes).

#include <immintrin.h>

#include <cstring>

namespace hotVector {

#ifdef __AVX2__
constexpr int N = 8;
#else
constexpr int N = 4;
#endif
typedef float vf __attribute__((vector_size(4 * N)));
typedef int vi __attribute__((vector_size(4 * N)));
typedef unsigned vu __attribute__((vector_size(4 * N)));

inline vf load(const float *p)
{
    vf v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(float *p, vf v)
{
    std::memcpy(p, &v, sizeof v);
}
inline vf splat(float f)
{
    vf v;
    for (int i = 0; i < N; ++i)
        v[i] = f;
    return v;
}
inline vi lanes(int k)
{
    vi v;
    for (int i = 0; i < N; ++i)
        v[i] = k;
    return v;
}

inline vf sqrt(vf v)
{
#ifdef __AVX2__
    return _mm256_sqrt_ps(v);
#else
    return _mm_sqrt_ps(v);
#endif
}

// table[index] in every lane: a gather in the x86-64-v3 build.
inline vf gather(const float *table, vi index)
{
#ifdef __AVX2__
    return _mm256_i32gather_ps(table, (__m256i)index, 4);
#else
    vf v;
    for (int i = 0; i < N; ++i)
        v[i] = table[index[i]];
    return v;
#endif
}

} // namespace hotVector
