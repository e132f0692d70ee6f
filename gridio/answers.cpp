/*
 * Supplies dialogue answers either by writing the question and doing one free-format read from
 * unit 5, or from a list prepared in advance. For the list, next() only looks at the current
 * answer, the caller checks that the value fits the type asked for, and only then does show() echo
 * it and advance.
 */
#include "gridio/answers.h"

#include <stdexcept>

#include "gridio/freeread.h"
#include "gridio/freewrite.h"
#include "gridio/in_process.h"
#include "gridio/units.h"

namespace gridio {

std::int32_t TypedAnswers::integer(const char* question) {
    freewrite(stdout_unit, question);
    std::int32_t answer = 0;
    freeread(stdin_unit, answer);
    return answer;
}

float TypedAnswers::real(const char* question) {
    freewrite(stdout_unit, question);
    float answer = 0;
    freeread(stdin_unit, answer);
    return answer;
}

const GivenAnswer& GivenAnswers::next(const char* question) {
    // next_ equals the size once every answer has been taken.
    if (next_ == answers_.size())
        throw std::logic_error(std::string("no answer given for \"") + question + "\"");
    return answers_[next_];
}

// Shows `question` and then `answer` as typed, and takes the answer.
void GivenAnswers::show(const char* question, const GivenAnswer& answer) {
    freewrite(stdout_unit, question);
    echo_answer(answer.text);
    // Advancing only here means an answer that was rejected leaves the position unchanged.
    ++next_;
}

std::int32_t GivenAnswers::integer(const char* question) {
    const GivenAnswer& answer = next(question);
    const auto value = static_cast<std::int32_t>(answer.value);
    // A round trip proves exactness: 2.5 becomes 2, and 2.0 differs from 2.5, so it throws.
    if (static_cast<double>(value) != answer.value)
        throw std::logic_error("answer " + answer.text + " is no 32-bit integer");
    show(question, answer);
    return value;
}

float GivenAnswers::real(const char* question) {
    const GivenAnswer& answer = next(question);
    const auto value = static_cast<float>(answer.value);
    // 0.5 survives the round trip; 0.1 becomes the nearest float, which differs from the double
    // 0.1, so it throws.
    if (static_cast<double>(value) != answer.value)
        throw std::logic_error("answer " + answer.text + " is no single-precision value");
    show(question, answer);
    return value;
}

GivenAnswer given_integer(std::int32_t value) {
    // Every 32-bit integer is exact in a double, so the value matches the text.
    return {std::to_string(value), static_cast<double>(value)};
}

}  // namespace gridio
