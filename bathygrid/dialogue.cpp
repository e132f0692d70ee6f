/*
 * Rewrites a console stream with the answers put in: feed finds each question's text in order in
 * the buffered output, passes it on with its answer, and holds back only a tail that could begin
 * the next question; finish, called after the last piece, passes on that tail.
 */
#include "bathygrid/dialogue.h"

#include <utility>

namespace bathygrid {

AnsweredDialogue::AnsweredDialogue(std::vector<Question> questions,
                                   std::function<void(const std::string&)> sink)
    : questions_(std::move(questions)), sink_(std::move(sink)) {}

void AnsweredDialogue::feed(const std::string& piece) {
    pending_ += piece;
    while (next_ < questions_.size()) {
        const Question& q = questions_[next_];
        const std::size_t at = pending_.find(q.asked);
        if (at == std::string::npos) break;
        const std::size_t end = at + q.asked.size();
        // The text passed on covers everything up to the end of the question's text, followed by
        // the shown text (when set) or else the answer.
        sink_(pending_.substr(0, end) + (q.shown.empty() ? q.answer : q.shown) + "\n");
        pending_.erase(0, end);
        ++next_;
    }
    // Keep only what may still begin the next question's text.
    const std::size_t keep = next_ < questions_.size() ? questions_[next_].asked.size() - 1 : 0;
    if (pending_.size() > keep) {
        sink_(pending_.substr(0, pending_.size() - keep));
        pending_.erase(0, pending_.size() - keep);
    }
}

void AnsweredDialogue::finish() {
    if (!pending_.empty()) sink_(pending_);
    pending_.clear();
}

}  // namespace bathygrid
