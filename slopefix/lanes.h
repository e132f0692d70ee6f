// Two double-precision lanes: an SSE2 register where the build uses SIMD (BATHYGRID_SIMD
// and a machine with SSE2), two plain doubles otherwise. Every operation is the IEEE
// double operation on each lane, so both forms give the same bits; the pre-checks of the
// passes are written once over this type.
#pragma once

#if BATHYGRID_SIMD && defined(__SSE2__)
#define SLOPEFIX_SSE2_LANES 1
#include <emmintrin.h>
#else
#include <cmath>
#endif

namespace slopefix::lanes {

#ifdef SLOPEFIX_SSE2_LANES

struct Pair {
    __m128d v;
};
struct Mask {
    __m128d v;
};

inline Pair splat(double x) {
    return {_mm_set1_pd(x)};
}
inline Pair load_two(const double* p) {
    return {_mm_loadu_pd(p)};
}
inline Pair load_one(const double* p) {
    return {_mm_load1_pd(p)};
}
inline void store_two(double* p, Pair a) {
    _mm_storeu_pd(p, a.v);
}
inline void store_one(double* p, Pair a) {
    _mm_store_sd(p, a.v);
}

inline Pair operator+(Pair a, Pair b) {
    return {_mm_add_pd(a.v, b.v)};
}
inline Pair operator-(Pair a, Pair b) {
    return {_mm_sub_pd(a.v, b.v)};
}
inline Pair operator*(Pair a, Pair b) {
    return {_mm_mul_pd(a.v, b.v)};
}
inline Pair abs(Pair a) {
    return {_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)};
}
// a > b ? a : b in each lane (b when either is not a number).
inline Pair max(Pair a, Pair b) {
    return {_mm_max_pd(a.v, b.v)};
}

inline Mask operator>(Pair a, Pair b) {
    return {_mm_cmpgt_pd(a.v, b.v)};
}
inline Mask operator<(Pair a, Pair b) {
    return {_mm_cmplt_pd(a.v, b.v)};
}
inline Mask operator<=(Pair a, Pair b) {
    return {_mm_cmple_pd(a.v, b.v)};
}
inline Mask operator==(Pair a, Pair b) {
    return {_mm_cmpeq_pd(a.v, b.v)};
}
inline Mask operator&(Mask a, Mask b) {
    return {_mm_and_pd(a.v, b.v)};
}
inline Mask operator|(Mask a, Mask b) {
    return {_mm_or_pd(a.v, b.v)};
}
// a and not b.
inline Mask and_not(Mask a, Mask b) {
    return {_mm_andnot_pd(b.v, a.v)};
}
// Bit 0 for the first lane, bit 1 for the second.
inline int bits(Mask m) {
    return _mm_movemask_pd(m.v);
}

#else

struct Pair {
    double lane[2];
};
struct Mask {
    bool lane[2];
};

inline Pair splat(double x) {
    return {{x, x}};
}
inline Pair load_two(const double* p) {
    return {{p[0], p[1]}};
}
inline Pair load_one(const double* p) {
    return {{p[0], p[0]}};
}
inline void store_two(double* p, Pair a) {
    p[0] = a.lane[0];
    p[1] = a.lane[1];
}
inline void store_one(double* p, Pair a) {
    p[0] = a.lane[0];
}

inline Pair operator+(Pair a, Pair b) {
    return {{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1]}};
}
inline Pair operator-(Pair a, Pair b) {
    return {{a.lane[0] - b.lane[0], a.lane[1] - b.lane[1]}};
}
inline Pair operator*(Pair a, Pair b) {
    return {{a.lane[0] * b.lane[0], a.lane[1] * b.lane[1]}};
}
inline Pair abs(Pair a) {
    return {{std::fabs(a.lane[0]), std::fabs(a.lane[1])}};
}
inline Pair max(Pair a, Pair b) {
    return {{a.lane[0] > b.lane[0] ? a.lane[0] : b.lane[0],
             a.lane[1] > b.lane[1] ? a.lane[1] : b.lane[1]}};
}

inline Mask operator>(Pair a, Pair b) {
    return {{a.lane[0] > b.lane[0], a.lane[1] > b.lane[1]}};
}
inline Mask operator<(Pair a, Pair b) {
    return {{a.lane[0] < b.lane[0], a.lane[1] < b.lane[1]}};
}
inline Mask operator<=(Pair a, Pair b) {
    return {{a.lane[0] <= b.lane[0], a.lane[1] <= b.lane[1]}};
}
inline Mask operator==(Pair a, Pair b) {
    return {{a.lane[0] == b.lane[0], a.lane[1] == b.lane[1]}};
}
inline Mask operator&(Mask a, Mask b) {
    return {{a.lane[0] && b.lane[0], a.lane[1] && b.lane[1]}};
}
inline Mask operator|(Mask a, Mask b) {
    return {{a.lane[0] || b.lane[0], a.lane[1] || b.lane[1]}};
}
inline Mask and_not(Mask a, Mask b) {
    return {{a.lane[0] && !b.lane[0], a.lane[1] && !b.lane[1]}};
}
inline int bits(Mask m) {
    return (m.lane[0] ? 1 : 0) | (m.lane[1] ? 2 : 0);
}

#endif

// `count` (1 or 2) values from `p` on; with one, the second lane repeats the first.
inline Pair load(const double* p, int count) {
    return count == 2 ? load_two(p) : load_one(p);
}
// Stores the first `count` (1 or 2) lanes of `a` from `p` on.
inline void store(double* p, Pair a, int count) {
    if (count == 2)
        store_two(p, a);
    else
        store_one(p, a);
}

}  // namespace slopefix::lanes
