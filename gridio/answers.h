// Where a program's dialogue takes its answers from: standard input, read as the programs
// read it, or values given in advance by a caller in the same process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gridio {

class Answers {
  public:
    // Writes `question` as a console line and returns the integer answer to it.
    virtual std::int32_t integer(const char* question) = 0;
    // Writes `question` as a console line and returns the single-precision answer to it.
    virtual float real(const char* question) = 0;

  protected:
    ~Answers() = default;
};

// Answers read from standard input (unit 5), one free-format read each; a malformed or
// missing answer is fatal as that read makes it.
class TypedAnswers final : public Answers {
  public:
    std::int32_t integer(const char* question) override;
    float real(const char* question) override;
};

// One answer given in advance: the text shown as typed, and its value.
struct GivenAnswer {
    std::string text;
    double value;
};

// Answers given in advance, taken in order; each is written on the console after its
// question as a user's typed answer appears. An answer asked for beyond the last one, or
// one that the type asked for does not hold exactly, throws std::logic_error before
// anything is written: the caller's list does not fit the dialogue.
class GivenAnswers final : public Answers {
  public:
    explicit GivenAnswers(std::vector<GivenAnswer> answers) : answers_(std::move(answers)) {}
    std::int32_t integer(const char* question) override;
    float real(const char* question) override;

  private:
    const GivenAnswer& next(const char* question);
    void show(const char* question, const GivenAnswer& answer);
    std::vector<GivenAnswer> answers_;
    std::size_t next_ = 0;
};

// An integer answer, shown in decimal.
GivenAnswer given_integer(std::int32_t value);

}  // namespace gridio
