// File trees of the tests: laid out before a run, and compared whole after it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// One entry of a tree to lay out.
struct Entry {
    enum Kind {
        file,
        directory,
        unreadable_file,
        symbolic_link,
        hard_link,
        fifo,
        read_only_file,
        socket
    };
    std::string path;
    std::string content{};  // a file's content; the target of a link
    Kind kind = file;
};

// Makes the entries under `root`, in order (a hard link's target first).
void lay_out(const std::filesystem::path& root, const std::vector<Entry>& entries);

// What a directory tree holds, for comparing a whole tree before and after a run: every
// entry under `root` by its relative path, with a file's content (after read_only_mark when
// its owner may not write it), directory_mark for a directory, "-> " and the target for a
// symbolic link, fifo_mark for a FIFO, or special_file_mark for anything else (a socket, a
// device).
inline const std::string directory_mark = "<directory>";
inline const std::string fifo_mark = "<fifo>";
inline const std::string special_file_mark = "<special file>";
inline const std::string read_only_mark = "<read-only> ";
std::map<std::string, std::string> tree_of(const std::filesystem::path& root);

// A test name made of `text`: letters and digits kept, anything else an underscore.
std::string test_name(std::string text);

}  // namespace testsupport
