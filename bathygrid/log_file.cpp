/*
 * Writes the --log file either straight into a FIFO or device opened as it stands, or into a
 * replacement beside the target that only keep() commits; a destructor run without keep() abandons
 * the replacement. Write failures are held in error_ so that only the first is reported, and
 * keep() turns it, or a failed close or commit, into RunFailure.
 */
#include "bathygrid/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bathygrid/descriptors.h"
#include "bathygrid/errors.h"
#include "bathygrid/file_checks.h"

namespace bathygrid {

LogFile::LogFile(const std::string& name) : name_(name) {
    if (written_in_place(name)) {
        in_place_ = true;
        fd_ = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } else {
        const std::string target = gridio::output_target(name);
        struct stat previous {};
        const bool exists = ::stat(target.c_str(), &previous) == 0;
        fd_ = gridio::begin_replacement(replacement_, target, exists ? &previous : nullptr);
    }
    if (fd_ < 0) fail(errno);
}

LogFile::~LogFile() {
    if (fd_ < 0) return;
    if (in_place_)
        ::close(fd_);
    else
        gridio::abandon_replacement(replacement_, fd_);
}

void LogFile::write(const std::string& text) {
    if (error_ == 0 && !write_all(fd_, text.data(), text.size())) error_ = errno ? errno : EIO;
}

void LogFile::keep() {
    const int fd = fd_;
    // fd_ is cleared before anything can throw, so the destructor that runs after keep() fails
    // does not close or abandon the descriptor a second time.
    fd_ = -1;
    if (error_ != 0) {
        if (in_place_)
            ::close(fd);
        else
            gridio::abandon_replacement(replacement_, fd);
        fail(error_);
    }
    const bool kept = in_place_ ? ::close(fd) == 0 || errno == EINTR
                                : gridio::commit_replacement(replacement_, fd, true);
    if (!kept) fail(errno);
}

void LogFile::fail(int error) const {
    throw RunFailure{"--log " + name_ + ": cannot be written: " + std::strerror(error)};
}

}  // namespace bathygrid
