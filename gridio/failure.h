// The failure value: what a fatal error of the record library carries, its identity and
// the exact text of its report, held in fixed storage so that it is built without
// allocating (a failure may be due to memory running out).
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string_view>

#include "gridio/messages.h"

namespace gridio {

// The text of a report, built in a fixed buffer without allocating; text beyond the
// buffer is dropped.
class ReportText {
  public:
    ReportText& operator<<(std::string_view text);
    ReportText& operator<<(const char* text) { return *this << std::string_view(text); }
    ReportText& operator<<(long long number);
    std::string_view view() const { return {text_, length_}; }
    const char* c_str() const { return text_; }  // the text, ended by a code-0 character

  private:
    static constexpr std::size_t capacity = 8192;  // characters, besides the code-0 end
    char text_[capacity + 1] = {};
    std::size_t length_ = 0;
};

// A fatal error as a value: the number its report is made from (a system error number
// 0..99, end_of_file, a number of the Error table, or any other int, reported as illegal),
// the context its report names and the report's whole text, byte for byte what the run
// frame writes to standard error.
class Failure : public std::exception {
  public:
    enum class Kind { system, input_ended, table, illegal };

    // `context` is kept, not copied: a string of static storage, as fatal() is given.
    Failure(int number, const char* context, const ReportText& report)
        : number_(number), context_(context), report_(report) {}

    int number() const { return number_; }
    // The operation that failed, as the report's first line names it before ": ".
    std::string_view context() const { return context_ ? context_ : ""; }
    Kind kind() const;
    // The table's error, when the number is one of the table's (100..132).
    std::optional<Error> error() const;
    // The system error number (errno), when the number is one (0..99).
    std::optional<int> system_error() const;
    bool is_end_of_file() const { return number_ == end_of_file; }
    // The report: its first line, the "apparent state" line, the "last format" line when
    // there is one and the "lately ..." line, each ended by a line end.
    std::string_view report() const { return report_.view(); }
    const char* what() const noexcept override { return report_.c_str(); }

  private:
    int number_;
    const char* context_;
    ReportText report_;
};

}  // namespace gridio
