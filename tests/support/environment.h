// Settings of the randomized tests taken from the environment.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

// The number in environment variable `name`, or `fallback` when it is unset, empty or
// not a positive number. BATHYGRID_RANDOM_VALUES sets how many random values the
// randomized tests draw; the benchmark sets it to ten million.
inline std::uint64_t environment_number(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    const std::uint64_t value = std::strtoull(text, nullptr, 10);
    return value > 0 ? value : fallback;
}

inline long random_value_count(long fallback) {
    return static_cast<long>(
        environment_number("BATHYGRID_RANDOM_VALUES", static_cast<std::uint64_t>(fallback)));
}

}  // namespace testsupport

namespace testsupport {

// An environment variable set for the programs that the tests start while the object
// lives; the old value (or its absence) comes back when it goes.
class SettingOfPrograms {
  public:
    SettingOfPrograms(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~SettingOfPrograms() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    SettingOfPrograms(const SettingOfPrograms&) = delete;
    SettingOfPrograms& operator=(const SettingOfPrograms&) = delete;

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

}  // namespace testsupport
