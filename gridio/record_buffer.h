// The one record buffer in which every output line is built before it goes to its stream.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace gridio {

class RecordBuffer {
  public:
    // Makes room for `extra` more characters: 400 first, then 1024, doubling after that.
    // A failed allocation ends the run (113 "out of free space", context "malloc failure").
    char* reserve(std::size_t extra);
    void commit(std::size_t added) { size_ += added; }
    void append(std::string_view text);
    void push_back(char c) {
        *reserve(1) = c;
        ++size_;
    }
    void clear() { size_ = 0; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    std::string_view view() const { return {data_.get(), size_}; }

  private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The record buffer shared by all output statements (statements never nest); the
// Library holds it.
RecordBuffer& record_buffer();

}  // namespace gridio
