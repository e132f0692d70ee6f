/*
 * Builds the file trees of the tests and reads them back. lay_out creates each Entry under a root
 * in list order, with std::filesystem for files, directories and links and POSIX calls for FIFOs
 * and sockets. tree_of walks a tree recursively and records each entry under its relative path as
 * file content or one of the header's marks, so two trees compare as plain maps. test_name turns
 * any text into letters, digits and underscores.
 */
#include "tests/support/file_tree.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>

#include "tests/support/process.h"

namespace testsupport {

namespace fs = std::filesystem;

// No parent directories are made, so a directory must come before what lies in it; the throwing
// std::filesystem forms stop at the first entry that fails.
void lay_out(const fs::path& root, const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
        switch (e.kind) {
            case Entry::file:
                write_file(root / e.path, e.content);
                break;
            case Entry::directory:
                fs::create_directory(root / e.path);
                break;
            // The content is written before every permission bit is taken away.
            case Entry::unreadable_file:
                write_file(root / e.path, e.content);
                fs::permissions(root / e.path, fs::perms::none);
                break;
            case Entry::symbolic_link:
                // The target is used as given, relative to the link's own directory, while a hard
                // link's target below is joined to root.
                fs::create_symlink(e.content, root / e.path);
                break;
            case Entry::hard_link:
                fs::create_hard_link(root / e.content, root / e.path);
                break;
            case Entry::fifo:
                ::mkfifo((root / e.path).c_str(), 0600);
                break;
            case Entry::socket: {
                // A socket file stays after its socket is closed.
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                const std::string path = (root / e.path).string();
                // The value-initialised address keeps its last byte zero as the terminator; a
                // longer path is cut short.
                path.copy(address.sun_path, sizeof address.sun_path - 1);
                ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                ::close(fd);
                break;
            }
            case Entry::read_only_file:
                write_file(root / e.path, e.content);
                fs::permissions(root / e.path, fs::perms::owner_read | fs::perms::group_read |
                                                   fs::perms::others_read);
                break;
        }
    }
}

std::map<std::string, std::string> tree_of(const fs::path& root) {
    std::map<std::string, std::string> entries;
    // The error-code forms: a link that leads round in a loop is an entry like any other.
    std::error_code error;
    // Iteration ends at the first error instead of throwing, and the entries found so far are
    // returned.
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry& e = *it;
        std::string& entry = entries[e.path().lexically_relative(root).string()];
        // The link test comes first because is_directory and is_regular_file follow links; a link
        // to a directory is listed but not entered.
        if (e.is_symlink())
            entry = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            entry = directory_mark;
        else if (e.is_regular_file())
            entry = ((e.status().permissions() & fs::perms::owner_write) == fs::perms::none
                         ? read_only_mark
                         : std::string()) +
                    read_file(e.path());
        else if (e.is_fifo())
            entry = fifo_mark;
        else
            entry = special_file_mark;
    }
    return entries;
}

// Each byte is tested, cast to unsigned char as isalnum needs; "a-b.c" becomes "a_b_c".
std::string test_name(std::string text) {
    for (char& ch : text)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return text;
}

}  // namespace testsupport
