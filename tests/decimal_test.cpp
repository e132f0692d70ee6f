// Decimal conversion of free-format numbers: decimal_to_double, and the single and double
// items of a read statement, must give what strtod gives, bit for bit. Random cases come
// from fixed seeds; BATHYGRID_RANDOM_VALUES sets how many (default a few hundred
// thousand).
#include "gridio/decimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "gridio/freeread.h"
#include "gridio/units.h"
#include "tests/support/environment.h"
#include "tests/support/process.h"

using namespace gridio;

namespace {

constexpr long default_random_values = 300000;
constexpr int test_unit = 12;
constexpr int max_digits = 40;

long random_value_count() {
    return testsupport::random_value_count(default_random_values);
}

template <class T>
bool same_bits(T a, T b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

using Rng = std::mt19937_64;
__extension__ typedef unsigned __int128 uint128;

long uniform(Rng& rng, long low, long high) {
    return std::uniform_int_distribution<long>(low, high)(rng);
}

std::string decimal(uint128 value) {
    std::string text;
    do {
        text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return text;
}

// `count` random digits, the first one nonzero.
std::string random_digits(Rng& rng, int count) {
    std::string digits(static_cast<std::size_t>(count), '0');
    digits[0] = static_cast<char>('1' + uniform(rng, 0, 8));
    for (int k = 1; k < count; ++k)
        digits[static_cast<std::size_t>(k)] = static_cast<char>('0' + uniform(rng, 0, 9));
    return digits;
}

// A digit string and decimal exponent: the number digits × 10^exponent.
struct Decimal {
    std::string digits;
    std::int64_t exponent;
};

// Random significant digits placed so that the value is about 10^magnitude.
Decimal at_magnitude(Rng& rng, long magnitude) {
    const int count = static_cast<int>(uniform(rng, 1, max_digits));
    return {random_digits(rng, count), magnitude - count + 1};
}

// Exactly halfway between two adjacent doubles at or above 2^53: the integer
// (2m + 1) · 2^(q-1), at most 39 digits. Trailing zeros go into the exponent.
Decimal integer_tie(Rng& rng) {
    const uint128 m = (uint128{1} << 52) + (rng() & ((std::uint64_t{1} << 52) - 1));
    const int q = static_cast<int>(uniform(rng, 1, 74));
    std::string digits = decimal((2 * m + 1) << (q - 1));
    std::int64_t exponent = 0;
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    return {digits, exponent};
}

// Exactly halfway between two adjacent doubles with a fraction: (2m + 1) · 5^k / 10^k,
// which is (2m + 1) / 2^k.
Decimal fraction_tie(Rng& rng) {
    const uint128 m = (uint128{1} << 52) + (rng() & ((std::uint64_t{1} << 52) - 1));
    const int k = static_cast<int>(uniform(rng, 1, 22));
    uint128 value = 2 * m + 1;
    for (int j = 0; j < k; ++j) value *= 5;
    return {decimal(value), -k};
}

// One below or one above a tie in the last digit.
Decimal near_tie(Rng& rng) {
    Decimal d = rng() & 1 ? integer_tie(rng) : fraction_tie(rng);
    std::string& s = d.digits;
    if (rng() & 1) {
        std::size_t at = s.size() - 1;
        while (s[at] == '0') s[at--] = '9';
        --s[at];
        if (s[0] == '0' && s.size() > 1) s.erase(0, 1);
    } else {
        std::size_t at = s.size();
        while (at > 0 && s[at - 1] == '9') s[--at] = '0';
        if (at == 0)
            s.insert(s.begin(), '1');
        else
            ++s[at - 1];
    }
    if (s.size() > max_digits) return integer_tie(rng);
    return d;
}

// Integers near 2^53 and up to 19 digits with exponents around ±22: the edges of the
// exact path with one multiplication or division.
Decimal fast_path_edge(Rng& rng) {
    constexpr std::uint64_t two_53 = std::uint64_t{1} << 53;
    std::uint64_t integer = 0;
    switch (uniform(rng, 0, 3)) {
        case 0:
            integer = two_53 - 3 + static_cast<std::uint64_t>(uniform(rng, 0, 6));
            break;
        case 1:
            integer = 1 + rng() % two_53;
            break;
        case 2:
            integer = 1 + rng() % 9999999999999999999ull;
            break;
        default:
            integer = 1 + rng() % 1000;
            break;
    }
    return {decimal(integer), uniform(rng, -24, 24)};
}

// Neighbourhood of the largest double and of the overflow threshold.
Decimal near_overflow(Rng& rng) {
    static const char* const heads[] = {
        "17976931348623157", "179769313486231570814527423731704356798",
        "179769313486231580793728971405303415079", "179769313486231580793728971405301"};
    std::string digits = heads[uniform(rng, 0, 3)];
    digits.resize(std::min<std::size_t>(
                      max_digits, digits.size() + static_cast<std::size_t>(uniform(rng, 0, 8))),
                  '0');
    for (std::size_t k = digits.size() - std::min<std::size_t>(3, digits.size() - 17);
         k < digits.size(); ++k)
        digits[k] = static_cast<char>('0' + uniform(rng, 0, 9));
    return {digits, 308 - static_cast<std::int64_t>(digits.size()) + 1};
}

// Exponents far beyond the range of double, as a long number or a large exponent
// field makes them.
Decimal far_out(Rng& rng) {
    Decimal d = at_magnitude(rng, 0);
    const std::int64_t far = uniform(rng, 300, 100000040);
    d.exponent = rng() & 1 ? far : -far;
    return d;
}

Decimal random_decimal(Rng& rng) {
    switch (uniform(rng, 0, 9)) {
        case 0:
            return integer_tie(rng);
        case 1:
            return fraction_tie(rng);
        case 2:
            return near_tie(rng);
        case 3:
            return fast_path_edge(rng);
        case 4:
            return near_overflow(rng);
        case 5:
            return at_magnitude(rng, uniform(rng, -345, -300));  // subnormal and underflow
        case 6:
            return far_out(rng);
        default:
            return at_magnitude(rng, uniform(rng, -330, 320));
    }
}

double reference(const Decimal& d) {
    const std::string text = d.digits + "e" + std::to_string(d.exponent);
    return std::strtod(text.c_str(), nullptr);
}

TEST(DecimalToDouble, MatchesStrtodOnFixedCases) {
    const std::vector<Decimal> cases = {
        {"9007199254740992", 0},
        {"9007199254740993", 0},
        {"9007199254740993", 22},
        {"9007199254740993", -22},
        {"9007199254740991", 23},
        {"1", 22},
        {"1", 23},
        {"1", -22},
        {"1", -23},
        {"17976931348623157", 292},
        {"17976931348623159", 292},
        {"24703282292062327", -340},
        {"24703282292062328", -340},
        {"49406564584124654", -340},
        {"22250738585072011", -324},
        {"1", -400},
        {"1", 400},
        {"1", -99999999},
        {"1234567890123456789012345678901234567890", 99999999},
        {"1234567890123456789012345678901234567890", -100000040},
    };
    for (const Decimal& d : cases) {
        SCOPED_TRACE(d.digits + "e" + std::to_string(d.exponent));
        const double got =
            decimal_to_double(d.digits.data(), static_cast<int>(d.digits.size()), d.exponent);
        EXPECT_TRUE(same_bits(got, reference(d))) << got << " vs " << reference(d);
    }
}

TEST(DecimalToDouble, MatchesStrtodOnRandomDigitStrings) {
    Rng rng(0x5eed0001);
    const long count = random_value_count();
    int failures = 0;
    for (long n = 0; n < count && failures < 10; ++n) {
        const Decimal d = random_decimal(rng);
        const double got =
            decimal_to_double(d.digits.data(), static_cast<int>(d.digits.size()), d.exponent);
        const double want = reference(d);
        if (!same_bits(got, want)) {
            ++failures;
            ADD_FAILURE() << d.digits << "e" << d.exponent << ": " << got << " instead of " << want;
        }
    }
}

// A random number written as free-format text with up to 40 significant digits, and
// the same number in a form strtod takes.
struct NumberText {
    std::string text;
    std::string plain;
};

NumberText random_number_text(Rng& rng) {
    const long magnitude = uniform(rng, -330, 320);
    const int count = static_cast<int>(uniform(rng, 1, max_digits));
    const std::string digits = random_digits(rng, count);
    const std::string sign =
        std::string("  +-").substr(static_cast<std::size_t>(uniform(rng, 0, 3)), 1);
    const std::string zeros(static_cast<std::size_t>(uniform(rng, 0, 3)), '0');
    // The point goes before, inside or after the digits.
    const long point = uniform(rng, -2, count);
    std::string mantissa;
    std::int64_t scale = 0;  // value = digits × 10^scale before the exponent field
    if (point < 0) {
        mantissa = zeros + "." + std::string(static_cast<std::size_t>(-point), '0') + digits;
        scale = point - count;
    } else {
        mantissa = zeros + digits.substr(0, static_cast<std::size_t>(point)) + "." +
                   digits.substr(static_cast<std::size_t>(point));
        scale = point - count;
        if (point == count && rng() & 1) mantissa.pop_back();  // no point at all
    }
    const std::int64_t exponent = magnitude - (scale + count - 1);
    std::string field = std::to_string(std::abs(exponent));
    if (rng() & 1) field.insert(0, static_cast<std::size_t>(uniform(rng, 1, 2)), '0');
    const char* letters[] = {"E", "e", "D", "d", ""};
    const std::string letter = letters[uniform(rng, 0, 4)];
    std::string exponent_text;
    if (exponent < 0)
        exponent_text = letter + "-" + field;
    else if (letter.empty() || rng() & 1)
        exponent_text = letter + "+" + field;
    else
        exponent_text = letter + field;
    std::string text = sign == " " ? "" : sign;
    text += mantissa + exponent_text;
    std::string plain = (sign == "-" ? "-" : "") + digits + "e" + std::to_string(scale + exponent);
    return {text, plain};
}

// Separators that end a value without making a null value.
const char* random_separator(Rng& rng) {
    static const char* const separators[] = {" ", "  ", "\t", ",", " ,\t", ",\n", "\n", " \n\n  "};
    return separators[uniform(rng, 0, 7)];
}

// Writes `numbers` random texts to a file on the test unit and gives their strtod values.
std::vector<double> write_numbers(Rng& rng, const testsupport::TempDir& dir, long numbers,
                                  std::vector<std::string>& texts) {
    std::string content;
    std::vector<double> expected;
    texts.clear();
    for (long n = 0; n < numbers; ++n) {
        const NumberText number = random_number_text(rng);
        content += number.text;
        content += n + 1 < numbers ? random_separator(rng) : "\n";
        texts.push_back(number.text);
        expected.push_back(std::strtod(number.plain.c_str(), nullptr));
    }
    const std::string path = (dir / "numbers.txt").string();
    testsupport::write_file(path, content);
    unitopen(test_unit, path, true);
    return expected;
}

constexpr long numbers_per_file = 50000;

// Reads random number texts into items of type T (doubles as one row, singles one by
// one) and compares each with strtod's double rounded to T, bit for bit.
template <class T>
void expect_random_items_match_strtod(std::uint64_t seed) {
    Rng rng(seed);
    testsupport::TempDir dir;
    int failures = 0;
    for (long left = random_value_count(); left > 0 && failures < 10; left -= numbers_per_file) {
        const long numbers = std::min(left, numbers_per_file);
        std::vector<std::string> texts;
        const std::vector<double> expected = write_numbers(rng, dir, numbers, texts);
        std::vector<T> got(static_cast<std::size_t>(numbers), T{});
        FreeRead statement(test_unit);
        if constexpr (std::is_same_v<T, double>) {
            statement.items(got.data(), got.size());
        } else {
            for (T& value : got) statement.item(value);
        }
        statement.end();
        unitclose(test_unit);
        for (std::size_t k = 0; k < got.size() && failures < 10; ++k) {
            const T want = static_cast<T>(expected[k]);
            if (!same_bits(got[k], want)) {
                ++failures;
                ADD_FAILURE() << texts[k] << ": " << got[k] << " instead of " << want;
            }
        }
    }
}

TEST(FreeReadConversion, RandomDoubleItemsMatchStrtod) {
    expect_random_items_match_strtod<double>(0x5eed0002);
}

TEST(FreeReadConversion, RandomSingleItemsAreTheStrtodDoubleRoundedToSingle) {
    expect_random_items_match_strtod<float>(0x5eed0003);
}

}  // namespace
