#include "depth_shift.h"

#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace slopefix {

namespace {

double shifted(double depth, long double amount) { return static_cast<double>(depth + amount); }

}  // namespace

// Two depths at a time in double precision where that gives the same bits: the sum s and
// its exact error e (Knuth's two-sum) say where the exact sum lies. With |e| below
// 2^-55 |s|, less than a quarter unit in the last place of s, rounding the exact sum to a
// 64-bit significand and then to double gives s again (at worst a tie that goes to s, a
// power of two). Other sums take the extended-precision path.
void shift_row(double* d, std::size_t nodes, long double amount) {
    std::size_t k = 0;
    const auto step = static_cast<double>(amount);
    if (static_cast<long double>(step) == amount) {
#ifdef __SSE2__
        const __m128d b = _mm_set1_pd(step);
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
        const __m128d quarter_ulp = _mm_set1_pd(0x1p-55);
        for (; k + 2 <= nodes; k += 2) {
            const __m128d a = _mm_loadu_pd(d + k);
            const __m128d s = _mm_add_pd(a, b);
            const __m128d bb = _mm_sub_pd(s, a);
            const __m128d e = _mm_add_pd(_mm_sub_pd(a, _mm_sub_pd(s, bb)), _mm_sub_pd(b, bb));
            const __m128d close = _mm_cmplt_pd(_mm_and_pd(e, magnitude),
                                               _mm_mul_pd(_mm_and_pd(s, magnitude), quarter_ulp));
            if (_mm_movemask_pd(close) == 3) {
                _mm_storeu_pd(d + k, s);
            } else {
                d[k] = shifted(d[k], amount);
                d[k + 1] = shifted(d[k + 1], amount);
            }
        }
#endif
    }
    for (; k < nodes; ++k) d[k] = shifted(d[k], amount);
}

void shift_depths(gridio::Grid& grid, long double amount) {
    shift_row(grid.d.get(), static_cast<std::size_t>(grid.nx) * static_cast<std::size_t>(grid.ny), amount);
}

}  // namespace slopefix
