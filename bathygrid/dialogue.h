// One program run driven through its dialogue: the answers go to its standard input, and
// its console output is read back, with each answer written in after its question for the
// user's eyes and the log.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bathygrid {

// A question of the dialogue: the console text that ends it, and the answer typed.
struct Question {
    std::string asked;
    std::string answer;
    std::string shown{};  // what the user sees written in, when not the answer itself (a
                          // file's name as the user gave it)
};

// Writes a console stream with the answers in place: after the text of each question, in
// order, the answer and a line end.
class AnsweredDialogue {
  public:
    AnsweredDialogue(std::vector<Question> questions, std::function<void(const std::string&)> sink);
    // Takes the next piece of console output; hands on all that can no longer be part of
    // the next question's text.
    void feed(const std::string& piece);
    // Hands on what is left.
    void finish();

  private:
    std::vector<Question> questions_;
    std::size_t next_ = 0;
    std::string pending_;
    std::function<void(const std::string&)> sink_;
};

}  // namespace bathygrid
