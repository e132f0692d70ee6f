#include "gridio/fixed_fields.h"

#include <algorithm>
#include <array>
#include <cstring>

#if BATHYGRID_SIMD && defined(__x86_64__)
#include <immintrin.h>
#define GRIDIO_WIDE_VECTORS 1
#else
#define GRIDIO_WIDE_VECTORS 0
#endif

namespace gridio {

#if GRIDIO_WIDE_VECTORS
namespace {

constexpr std::size_t widest_field = 16;
// A line is checked and parsed a run of whole fields at a time: at most this many bytes,
// whose classes and shape stay in the first-level cache.
constexpr std::size_t run_bytes = 1024;
// The words of a run, and one word of zeros after them for the bits that follow a word.
constexpr std::size_t run_words = run_bytes / 64 + 1;
using Words = std::array<std::uint64_t, run_words>;

// The kinds of the bytes of a run: bit b of word w stands for byte 64 × w + b.
struct ByteClasses {
    Words digit;
    Words blank;
    Words sign;
    Words point;
};

// Where each part of a field lies in a run of whole fields of one width.
struct FieldShape {
    std::size_t width = 0;
    std::size_t point = 0;  // the point's offset in a field
    std::size_t fields_per_run = 0;
    Words before_point;  // blanks, sign and digits
    Words points;
    Words decimals;
    Words starts;         // the first byte of each field
    __m128i shuffle;      // a field's digits, the point left out, right-aligned
    __m128i field_bytes;  // 0xff for each byte of a field
    // For four fields in four lanes of 16 bytes: where each lane's bytes come from, and
    // which of them are taken (the others zero): the digits as `shuffle` orders them, and
    // the bytes of the field.
    alignas(64) unsigned char digit_order[64];
    alignas(64) unsigned char field_order[64];
    std::uint64_t digit_places = 0;
    std::uint64_t field_places = 0;
};

void set_bits(Words& words, std::size_t from, std::size_t count) {
    for (std::size_t b = from; b < from + count; ++b) words[b / 64] |= std::uint64_t{1} << (b % 64);
}

void make_shape(FieldShape& s, std::size_t width, std::size_t point) {
    s.width = width;
    s.point = point;
    // A multiple of four fields, as they are converted four at a time.
    s.fields_per_run = run_bytes / width / 4 * 4;
    s.before_point.fill(0);
    s.points.fill(0);
    s.decimals.fill(0);
    s.starts.fill(0);
    for (std::size_t f = 0; f < s.fields_per_run; ++f) {
        const std::size_t at = f * width;
        set_bits(s.before_point, at, point);
        set_bits(s.points, at + point, 1);
        set_bits(s.decimals, at + point + 1, width - point - 1);
        set_bits(s.starts, at, 1);
    }
    alignas(16) unsigned char order[16];
    const std::size_t digits = width - 1;
    for (std::size_t j = 0; j < 16; ++j) {
        const std::size_t first = 16 - digits;
        if (j < first) {
            order[j] = 0x80;  // a zero
        } else {
            const std::size_t q = j - first;
            order[j] = static_cast<unsigned char>(q < point ? q : q + 1);
        }
    }
    s.shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
    alignas(16) unsigned char field[16];
    for (std::size_t j = 0; j < 16; ++j) field[j] = j < width ? 0xff : 0;
    s.field_bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(field));
    s.digit_places = s.field_places = 0;
    for (std::size_t lane = 0; lane < 4; ++lane)
        for (std::size_t j = 0; j < 16; ++j) {
            const std::size_t at = 16 * lane + j;
            s.digit_order[at] = static_cast<unsigned char>(lane * width + (order[j] & 0x0f));
            if (order[j] != 0x80) s.digit_places |= std::uint64_t{1} << at;
            s.field_order[at] = static_cast<unsigned char>(lane * width + (j < width ? j : 0));
            if (j < width) s.field_places |= std::uint64_t{1} << at;
        }
}

// The bits of a word that stand for the first n bytes of a run.
std::uint64_t within(std::size_t n, std::size_t word) {
    const std::size_t from = 64 * word;
    if (n >= from + 64) return ~std::uint64_t{0};
    return n > from ? (std::uint64_t{1} << (n - from)) - 1 : 0;
}

__attribute__((target("avx2"))) std::uint64_t byte_mask(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

// Sorts the n bytes of p into the classes, reading up to 63 bytes past them: 256-bit
// vectors.
__attribute__((target("avx2"))) void classify_256(const char* p, std::size_t n, ByteClasses& c) {
    const __m256i zero = _mm256_set1_epi8('0');
    const __m256i nine = _mm256_set1_epi8(9);
    const std::size_t words = (n + 63) / 64;
    for (std::size_t w = 0; w < words; ++w) {
        __m256i digit[2], blank[2], sign[2], point[2];
        for (int half = 0; half < 2; ++half) {
            const __m256i v =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64 * w + 32 * half));
            const __m256i d = _mm256_sub_epi8(v, zero);
            digit[half] = _mm256_cmpeq_epi8(_mm256_min_epu8(d, nine), d);
            blank[half] = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')),
                                          _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\t')));
            sign[half] = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('-')),
                                         _mm256_cmpeq_epi8(v, _mm256_set1_epi8('+')));
            point[half] = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('.'));
        }
        const std::uint64_t keep = within(n, w);
        c.digit[w] = byte_mask(digit[0], digit[1]) & keep;
        c.blank[w] = byte_mask(blank[0], blank[1]) & keep;
        c.sign[w] = byte_mask(sign[0], sign[1]) & keep;
        c.point[w] = byte_mask(point[0], point[1]) & keep;
    }
    c.digit[words] = c.point[words] = 0;
}

// Whether every field of a run of n bytes is blanks, an optional sign, digits, the point and
// the decimals, and every field after the line's first starts with a blank.
bool well_formed(const ByteClasses& c, const FieldShape& s, std::size_t n, bool line_start) {
    std::uint64_t bad = 0;
    const std::size_t words = (n + 63) / 64;
    for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t keep = within(n, w);
        const std::uint64_t before = s.before_point[w] & keep;
        std::uint64_t starts = s.starts[w] & keep;
        if (line_start && w == 0) starts &= ~std::uint64_t{1};
        // Of each byte, whether the byte after it is a digit, a point, before a point.
        const std::uint64_t next_digit = (c.digit[w] >> 1) | (c.digit[w + 1] << 63);
        const std::uint64_t next_point = (c.point[w] >> 1) | (c.point[w + 1] << 63);
        const std::uint64_t next_before = (s.before_point[w] >> 1) | (s.before_point[w + 1] << 63);
        bad |= before & ~(c.blank[w] | c.sign[w] | c.digit[w]);
        bad |= c.digit[w] & before & next_before & ~next_digit;  // digits run up to the point
        bad |= c.sign[w] & before & ~(next_digit | next_point);  // a sign comes right before them
        bad |= c.point[w] ^ (s.points[w] & keep);
        bad |= (s.decimals[w] & keep) & ~c.digit[w];
        bad |= starts & ~c.blank[w];
    }
    return bad == 0;
}

// The values, divided by nothing yet, of the fields at `first` and `first + width`: the
// whole numbers their digits write with the point left out, negative where the field holds
// a minus sign and the number is not zero; as doubles in the first and third of four places.
__attribute__((target("avx2"), always_inline)) inline __m256d two_whole_numbers(
    const char* first, const FieldShape& s) {
    const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(first + s.width),
                                          reinterpret_cast<const __m128i*>(first));
    const __m256i d = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
    const __m256i digits =
        _mm256_and_si256(d, _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(9)), d));
    const __m256i ordered = _mm256_shuffle_epi8(digits, _mm256_broadcastsi128_si256(s.shuffle));
    const __m256i pairs = _mm256_maddubs_epi16(ordered, _mm256_set1_epi16(0x010A));
    const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    const __m256i eights =
        _mm256_madd_epi16(_mm256_packs_epi32(fours, fours), _mm256_set1_epi32(0x00012710));
    const __m256i whole = _mm256_add_epi64(_mm256_mul_epu32(eights, _mm256_set1_epi64x(100000000)),
                                           _mm256_srli_epi64(eights, 32));
    // A minus sign among the field's bytes: their sum is above zero.
    const __m256i minus = _mm256_and_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('-')),
                                           _mm256_broadcastsi128_si256(s.field_bytes));
    const __m256i halves = _mm256_sad_epu8(minus, _mm256_setzero_si256());
    const __m256i negative = _mm256_andnot_si256(
        _mm256_cmpeq_epi64(whole, _mm256_setzero_si256()),
        _mm256_cmpgt_epi64(_mm256_add_epi64(halves, _mm256_bsrli_epi128(halves, 8)),
                           _mm256_setzero_si256()));
    // Below 2^52, a whole number is exact in a double's significand: set the exponent of
    // 2^52 above it and take 2^52 away; then the sign.
    const __m256i two_52 = _mm256_set1_epi64x(0x4330000000000000);
    const __m256d magnitude = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(whole, two_52)),
                                            _mm256_castsi256_pd(two_52));
    const __m256i sign = _mm256_and_si256(negative, _mm256_set1_epi64x(INT64_MIN));
    return _mm256_xor_pd(magnitude, _mm256_castsi256_pd(sign));
}

// The values of the four fields from `first` on: their whole numbers divided by the power of
// ten of the decimals, one rounding as scan_plain_decimal's.
__attribute__((target("avx2"), always_inline)) inline void four_values(const char* first,
                                                                       const FieldShape& s,
                                                                       __m256d scale, double* out) {
    const __m256d a = two_whole_numbers(first, s);
    const __m256d b = two_whole_numbers(first + 2 * s.width, s);
    const __m256d in_order = _mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), 0xD8);
    _mm256_storeu_pd(out, _mm256_div_pd(in_order, scale));
}

// Stores the values of the `count` fields from `first` on into out, each the field's whole
// number divided by `scale`: 256-bit vectors.
__attribute__((target("avx2"))) void values_256(const char* first, std::size_t count,
                                                const FieldShape& s, double scale, double* out) {
    const __m256d by = _mm256_set1_pd(scale);
    std::size_t f = 0;
    for (; f + 4 <= count; f += 4) four_values(first + f * s.width, s, by, out + f);
    if (f < count) {
        double last[4];
        four_values(first + f * s.width, s, by, last);
        std::copy(last, last + (count - f), out + f);
    }
}

#define GRIDIO_512 target("avx512f,avx512bw,avx512dq,avx512vbmi")
// The compiler's 512-bit intrinsics start some results from undefined vectors, which it
// then takes for uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// As classify_256, with 512-bit vectors.
__attribute__((GRIDIO_512)) void classify_512(const char* p, std::size_t n, ByteClasses& c) {
    const std::size_t words = (n + 63) / 64;
    for (std::size_t w = 0; w < words; ++w) {
        const __m512i v = _mm512_loadu_si512(p + 64 * w);
        const std::uint64_t keep = within(n, w);
        c.digit[w] =
            _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('0')), _mm512_set1_epi8(9)) &
            keep;
        c.blank[w] = (_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' ')) |
                      _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\t'))) &
                     keep;
        c.sign[w] = (_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('-')) |
                     _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('+'))) &
                    keep;
        c.point[w] = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('.')) & keep;
    }
    c.digit[words] = c.point[words] = 0;
}

// As four_values, with 512-bit vectors: the four fields from one load of 64 bytes, each
// field's bytes gathered into a lane of its own.
__attribute__((GRIDIO_512, always_inline)) inline void four_values_512(const char* first,
                                                                       const FieldShape& s,
                                                                       __m512i digit_order,
                                                                       __m512i field_order,
                                                                       __m256d scale, double* out) {
    const __m512i v = _mm512_loadu_si512(first);
    const __m512i d = _mm512_sub_epi8(v, _mm512_set1_epi8('0'));
    const __m512i digits = _mm512_maskz_mov_epi8(_mm512_cmple_epu8_mask(d, _mm512_set1_epi8(9)), d);
    const __m512i ordered = _mm512_maskz_permutexvar_epi8(s.digit_places, digit_order, digits);
    const __m512i pairs = _mm512_maddubs_epi16(ordered, _mm512_set1_epi16(0x010A));
    const __m512i fours = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));
    const __m512i eights =
        _mm512_madd_epi16(_mm512_packs_epi32(fours, fours), _mm512_set1_epi32(0x00012710));
    const __m512i whole = _mm512_add_epi64(_mm512_mul_epu32(eights, _mm512_set1_epi64(100000000)),
                                           _mm512_srli_epi64(eights, 32));
    // The minus signs of each field, gathered into its lane and summed.
    const __m512i minus = _mm512_maskz_permutexvar_epi8(
        s.field_places, field_order,
        _mm512_maskz_set1_epi8(_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('-')), 1));
    const __m512i halves = _mm512_sad_epu8(minus, _mm512_setzero_si512());
    const __m512i signs = _mm512_add_epi64(halves, _mm512_bsrli_epi128(halves, 8));
    const __mmask8 negative = _mm512_test_epi64_mask(signs, signs) &
                              ~_mm512_cmpeq_epi64_mask(whole, _mm512_setzero_si512());
    // Below 2^53 the conversion is exact.
    const __m512d magnitude = _mm512_cvtepu64_pd(whole);
    const __m512d signed_values =
        _mm512_mask_xor_pd(magnitude, negative, magnitude, _mm512_set1_pd(-0.0));
    const __m512d in_order = _mm512_maskz_compress_pd(0x55, signed_values);
    _mm256_storeu_pd(out, _mm256_div_pd(_mm512_castpd512_pd256(in_order), scale));
}

// As values_256, with 512-bit vectors.
__attribute__((GRIDIO_512)) void values_512(const char* first, std::size_t count,
                                            const FieldShape& s, double scale, double* out) {
    const __m256d by = _mm256_set1_pd(scale);
    const __m512i digit_order = _mm512_load_si512(s.digit_order);
    const __m512i field_order = _mm512_load_si512(s.field_order);
    std::size_t f = 0;
    for (; f + 4 <= count; f += 4)
        four_values_512(first + f * s.width, s, digit_order, field_order, by, out + f);
    if (f < count) {
        double last[4];
        four_values_512(first + f * s.width, s, digit_order, field_order, by, last);
        std::copy(last, last + (count - f), out + f);
    }
}

#pragma GCC diagnostic pop

// The two steps of a parse, in vectors of one width.
struct VectorSteps {
    void (*classify)(const char* p, std::size_t n, ByteClasses& c);
    void (*values)(const char* first, std::size_t count, const FieldShape& s, double scale,
                   double* out);
};

bool parse_runs(const char* line, std::size_t length, std::int32_t count, double* out,
                const VectorSteps& steps) {
    static constexpr double powers_of_ten[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (count < 1 || length % static_cast<std::size_t>(count) != 0) return false;
    const std::size_t width = length / static_cast<std::size_t>(count);
    if (width < 2 || width > widest_field) return false;
    const void* point = std::memchr(line, '.', width);
    if (!point) return false;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(point) - line);
    if (at + 1 == width) return false;  // no decimals
    thread_local FieldShape shape;
    if (shape.width != width || shape.point != at) make_shape(shape, width, at);
    const double scale = powers_of_ten[width - 1 - at];
    ByteClasses classes;
    const auto fields = static_cast<std::size_t>(count);
    for (std::size_t first = 0; first < fields; first += shape.fields_per_run) {
        const std::size_t run = std::min(shape.fields_per_run, fields - first);
        const char* p = line + first * width;
        const std::size_t n = run * width;
        steps.classify(p, n, classes);
        if (!well_formed(classes, shape, n, first == 0)) return false;
        steps.values(p, run, shape, scale, out + first);
    }
    return true;
}

FieldVectors machine_field_vectors() {
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vbmi"))
        return FieldVectors::bits_512;
    return __builtin_cpu_supports("avx2") ? FieldVectors::bits_256 : FieldVectors::none;
}

}  // namespace
#endif

FieldVectors widest_field_vectors() {
#if GRIDIO_WIDE_VECTORS
    static const FieldVectors widest = machine_field_vectors();
    return widest;
#else
    return FieldVectors::none;
#endif
}

bool parse_fixed_fields(const char* line, std::size_t length, std::int32_t count, double* out,
                        FieldVectors vectors) {
#if GRIDIO_WIDE_VECTORS
    switch (std::min(vectors, widest_field_vectors())) {
        case FieldVectors::bits_512:
            return parse_runs(line, length, count, out, VectorSteps{classify_512, values_512});
        case FieldVectors::bits_256:
            return parse_runs(line, length, count, out, VectorSteps{classify_256, values_256});
        case FieldVectors::none:
            break;
    }
#else
    (void)line, (void)length, (void)count, (void)out, (void)vectors;
#endif
    return false;
}

}  // namespace gridio
