/*
 * Grows one owned character array and copies text into it: reserve returns the write position
 * after the held characters, and the caller then advances the size, as append does with commit's
 * step.
 */
#include "gridio/record_buffer.h"

#include <cstring>

namespace gridio {

namespace {
constexpr std::size_t first_capacity = 400;
constexpr std::size_t second_capacity = 1024;
}  // namespace

char* RecordBuffer::reserve(std::size_t extra) {
    if (size_ + extra > capacity_) {
        std::size_t wanted = capacity_ == 0                ? first_capacity
                             : capacity_ < second_capacity ? second_capacity
                                                           : capacity_ * 2;
        // A large request keeps growing the capacity: from empty with 3000 wanted, 400 becomes
        // 1024, then 2048, then 4096.
        while (wanted < size_ + extra)
            wanted = wanted < second_capacity ? second_capacity : wanted * 2;
        char* grown = new char[wanted];
        if (size_) std::memcpy(grown, data_.get(), size_);
        // Only the first size_ characters are carried over, and reset frees the old array.
        data_.reset(grown);
        capacity_ = wanted;
    }
    return data_.get() + size_;
}

void RecordBuffer::append(std::string_view text) {
    std::memcpy(reserve(text.size()), text.data(), text.size());
    size_ += text.size();
}

}  // namespace gridio
