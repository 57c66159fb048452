#pragma once
// Eight-lane float vectors for the hot kernels (GCC vector extensions): two SSE registers on the
// baseline build, one AVX register on x86-64-v3.

#include <immintrin.h>

#include <cstdint>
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

inline void store(float *p, v8f v)
{
    std::memcpy(p, &v, sizeof v);
}

inline v8f splat(float f)
{
    return v8f{f, f, f, f, f, f, f, f};
}

inline v8i lanes(int i)
{
    return v8i{i, i, i, i, i, i, i, i};
}

inline v8f sqrt(v8f v)
{
#ifdef __AVX__
    return _mm256_sqrt_ps(v);
#else
    __m128 half[2];
    std::memcpy(half, &v, sizeof v);
    half[0] = _mm_sqrt_ps(half[0]);
    half[1] = _mm_sqrt_ps(half[1]);
    std::memcpy(&v, half, sizeof v);
    return v;
#endif
}

// table[index] in every lane.
inline v8f gather(const float *table, v8i index)
{
#ifdef __AVX2__
    return _mm256_i32gather_ps(table, (__m256i)index, 4);
#else
    return v8f{table[index[0]], table[index[1]], table[index[2]], table[index[3]],
               table[index[4]], table[index[5]], table[index[6]], table[index[7]]};
#endif
}

// The byte table[index] in every lane (the table must be readable 3 bytes past every index).
inline v8i gatherBytes(const std::uint8_t *table, v8i index)
{
#ifdef __AVX2__
    return (v8i)_mm256_i32gather_epi32(reinterpret_cast<const int *>(table), (__m256i)index, 1) & 0xFF;
#else
    return v8i{table[index[0]], table[index[1]], table[index[2]], table[index[3]],
               table[index[4]], table[index[5]], table[index[6]], table[index[7]]};
#endif
}

} // namespace beautyHot
