#include "tests/support/file_tree.h"

#include <cctype>

#include "tests/support/process.h"

namespace testsupport {

namespace fs = std::filesystem;

void lay_out(const fs::path& root, const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
        switch (e.kind) {
            case Entry::file:
                write_file(root / e.path, e.content);
                break;
            case Entry::directory:
                fs::create_directory(root / e.path);
                break;
            case Entry::unreadable_file:
                write_file(root / e.path, e.content);
                fs::permissions(root / e.path, fs::perms::none);
                break;
            case Entry::symbolic_link:
                fs::create_symlink(e.content, root / e.path);
                break;
            case Entry::hard_link:
                fs::create_hard_link(root / e.content, root / e.path);
                break;
        }
    }
}

std::map<std::string, std::string> tree_of(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string& entry = entries[fs::relative(e.path(), root).string()];
        if (e.is_symlink())
            entry = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            entry = directory_mark;
        else if (e.is_regular_file())
            entry = read_file(e.path());
        else
            entry = special_file_mark;
    }
    return entries;
}

std::string test_name(std::string text) {
    for (char& ch : text)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return text;
}

}  // namespace testsupport
