#include "gridio/units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "gridio/frame.h"
#include "gridio/library.h"
#include "gridio/statement.h"
#include "gridio/together.h"

namespace gridio {

namespace {

constexpr std::size_t file_buffer_size = std::size_t{1} << 20;
constexpr std::size_t console_buffer_size = std::size_t{1} << 16;
constexpr std::size_t output_flush_size = std::size_t{1} << 20;

void connect_standard(Unit& u, int fd, bool input) {
    if (u.connected()) return;
    u = Unit{};
    u.fd = fd;
    u.readable = input;
    u.writable = !input;
    u.written = !input;
    u.line_flush = !input;
    struct stat st {};
    u.regular_file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

std::string file_name_of(const char* field, std::size_t length) {
    std::string name(field, length);
    std::size_t last = name.find_last_not_of(' ');
    name.resize(last == std::string::npos ? 0 : last + 1);
    std::size_t terminator = name.find('\0');
    if (terminator != std::string::npos) name.resize(terminator);
    return name;
}

// The open of a file written in place (devices, FIFOs, files that cannot be replaced):
// for reading and writing, else for reading only, else created for writing only.
int open_in_place(Unit& u, const std::string& name) {
    int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        u.readable = u.writable = true;
        return fd;
    }
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        u.readable = true;
        u.writable = false;
        return fd;
    }
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
        u.readable = false;
        u.writable = true;
    }
    return fd;
}

bool is_kept_input(const struct stat& st) {
    const FileIdentity identity{st.st_dev, st.st_ino};
    for (const KeptInput& kept : library().kept_inputs)
        if (kept.identity == identity) return true;
    return false;
}

// A name whose last part names a file: not empty, "." or "..".
bool names_a_file(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    return !last.empty() && last != "." && last != "..";
}

// Whether this process may write the regular file `path`: the in-place open that the
// replacement stands in for would succeed.
bool writable_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

int open_input(Unit& u, const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) fatal(errno, "open");
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fatal(errno, "open");
    u.readable = true;
    u.writable = false;
    return fd;
}

int open_output(Unit& u, const std::string& name) {
    const std::string target = output_target(name);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    const int stat_error = errno;
    if (exists && is_kept_input(st)) fatal(Error::new_file_exists, "output is input");
    const bool replace = exists ? S_ISREG(st.st_mode) && writable_file(target)
                                : stat_error == ENOENT && names_a_file(target);
    int fd = replace ? begin_replacement(u.replacement, target, exists ? &st : nullptr)
                     : open_in_place(u, name);
    if (fd < 0) fatal(errno, "open");
    if (replace) u.readable = u.writable = true;
    return fd;
}

std::size_t buffer_size(const Unit& u) {
    return u.has_name ? file_buffer_size : console_buffer_size;
}

// Writes all pending output; returns false (errno set) when the stream refuses it.
bool write_pending(Unit& u) {
    const Library& lib = library();
    if (lib.console_sink && &u == &lib.units[stdout_unit]) {
        (*lib.console_sink)(u.out);
        u.out.clear();
        return true;
    }
    std::size_t done = 0;
    while (done < u.out.size()) {
        ssize_t n = ::write(u.fd, u.out.data() + done, u.out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            u.out.erase(0, done);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    u.out.clear();
    return true;
}

// Puts the code-0 sentinel after the buffered input.
void mark_end(Unit& u) {
    u.in[static_cast<std::size_t>(u.end - u.in.get())] = '\0';
}

// Offset of the next unread byte: the descriptor's position less what is buffered.
off_t logical_position(const Unit& u) {
    off_t at = ::lseek(u.fd, 0, SEEK_CUR);
    if (at < 0) return at;
    return at - static_cast<off_t>(u.end - u.pos);
}

// Forgets the buffered input, keeping the buffer; the descriptor is left where it is.
void forget_input(Unit& u) {
    u.pos = u.end = u.in.get();
    mark_end(u);
}

// Drops buffered input, moving the descriptor back to the next unread byte.
void drop_input(Unit& u) {
    if (u.pos < u.end && u.regular_file) {
        const off_t at = logical_position(u);
        if (at < 0 || ::lseek(u.fd, at, SEEK_SET) < 0) fatal(errno, "lseek");
    }
    forget_input(u);
}

// The input buffer's size, without the sentinel.
std::size_t input_capacity(const Unit& u) {
    return u.in_capacity ? u.in_capacity : buffer_size(u);
}

// Moves the unread bytes, and the one before them, to the front of the input buffer
// (made on first use).
void compact_input(Unit& u) {
    if (!u.in) {
        u.in.reset(new char[input_capacity(u) + 1]);
        u.pos = u.end = u.in.get() + 1;
        u.in[0] = '\n';
    }
    char* base = u.in.get();
    const char* keep = u.pos > base ? u.pos - 1 : u.pos;
    std::size_t kept = static_cast<std::size_t>(u.end - keep);
    std::memmove(base, keep, kept);
    u.pos = base + (u.pos - keep);
    u.end = base + kept;
    mark_end(u);
}

// Reads once into the room after the buffered input; false at the end of the stream.
bool read_more(Unit& u, const char* context) {
    char* const base = u.in.get();
    char* const room = base + (u.end - base);
    const std::size_t free = input_capacity(u) - static_cast<std::size_t>(u.end - base);
    for (;;) {
        ssize_t n = ::read(u.fd, room, free);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fatal(errno, context);
        if (n == 0) return false;
        u.end = room + n;
        mark_end(u);
        return true;
    }
}

// Refills the input buffer, keeping the unread bytes and the one before them.
bool refill(Unit& u, const char* context) {
    if (!u.out.empty() && !write_pending(u)) fatal(errno, "write");
    compact_input(u);
    return read_more(u, context);
}

// Gives the unit an input buffer of `capacity` bytes holding what the old one kept;
// false when it cannot be had.
bool enlarge_input(Unit& u, std::size_t capacity) {
    std::unique_ptr<char[]> larger(new (std::nothrow) char[capacity + 1]);
    if (!larger) return false;
    if (!u.in) {
        u.in_capacity = capacity;
        u.in = std::move(larger);
        u.pos = u.end = u.in.get() + 1;
        u.in[0] = '\n';
        mark_end(u);
        return true;
    }
    compact_input(u);
    const std::size_t kept = static_cast<std::size_t>(u.end - u.in.get());
    const std::size_t unread_at = static_cast<std::size_t>(u.pos - u.in.get());
    std::memcpy(larger.get(), u.in.get(), kept);
    u.in = std::move(larger);
    u.in_capacity = capacity;
    u.pos = u.in.get() + unread_at;
    u.end = u.in.get() + kept;
    mark_end(u);
    return true;
}

// Closes a file written in place: a written file is cut at its position; the standard
// streams are neither cut nor closed. quiet: failures are ignored (close-all).
void close_in_place(Unit& u, bool quiet) {
    if (!write_pending(u) && !quiet) fatal(errno, "write");
    bool standard = !u.has_name;
    if (!standard && u.written && u.regular_file) {
        off_t at = ::lseek(u.fd, 0, SEEK_CUR);
        struct stat st {};
        if (at >= 0 && ::fstat(u.fd, &st) == 0 && st.st_size > at && ::ftruncate(u.fd, at) != 0 &&
            !quiet)
            fatal(Error::truncation_failed_in_endfile, "endfile");
    }
    if (!standard && ::close(u.fd) != 0 && !quiet && errno != EINTR) fatal(errno, "close");
}

// Closes an output that replaces its target: only a file whose every byte was written is
// put in place. quiet: failures are ignored (close-all), and the target stays as it was.
void close_replacing(Unit& u, bool quiet) {
    if (!write_pending(u)) {
        if (!quiet) fatal(errno, "write");
        abandon_replacement(u.replacement, u.fd);
        return;
    }
    const int fd = u.fd;
    u.fd = -1;  // a failure report's close-all must not close it again
    if (!commit_replacement(u.replacement, fd, u.ever_written) && !quiet) fatal(errno, "close");
}

enum class CloseMode { reporting, quiet, abandoning };

// Closes a connected unit.
void close_unit(Unit& u, CloseMode mode) {
    if (!u.replacement.active())
        close_in_place(u, mode != CloseMode::reporting);
    else if (mode == CloseMode::abandoning)
        abandon_replacement(u.replacement, u.fd);
    else
        close_replacing(u, mode == CloseMode::quiet);
    u = Unit{};
}

}  // namespace

Unit& unit(int number) {
    if (number < 0 || number >= unit_count) fatal(Error::illegal_unit_number, "unit");
    return library().units[number];
}

void connect_standard_units() {
    connect_standard(unit(stderr_unit), STDERR_FILENO, false);
    connect_standard(unit(stdin_unit), STDIN_FILENO, true);
    connect_standard(unit(stdout_unit), STDOUT_FILENO, false);
}

void unitopen(int number, const char* field, std::size_t length, bool must_exist) {
    begin_unit_operation(number);
    Unit& u = unit(number);
    std::string name = file_name_of(field, length);
    u.has_name = true;
    u.name = name;
    if (name.empty()) fatal(Error::null_file_name, "open");
    const int fd = must_exist ? open_input(u, name) : open_output(u, name);
    u.fd = fd;
    struct stat st {};
    u.regular_file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    u.written = false;
    u.ever_written = false;
    u.end_reached = false;
    u.line_flush = false;
    u.in.reset();
    u.in_capacity = 0;
    u.pos = u.end = nullptr;
    u.out.clear();
}

void unitclose(int number) {
    refuse_inside_statement();
    Unit& u = unit(number);
    if (!u.connected()) return;
    library().statement.enter_unit(number);
    close_unit(u, CloseMode::reporting);
}

void unitopen_again(int number, int from) {
    begin_unit_operation(number);
    const Unit& source = unit(from);
    Unit& u = unit(number);
    u = Unit{};
    u.has_name = source.has_name;
    u.name = source.name;
    u.fd = ::fcntl(source.fd, F_DUPFD_CLOEXEC, 0);
    if (u.fd < 0) fatal(errno, "open");
    u.readable = true;
    u.regular_file = source.regular_file;
}

void keep_from_output(int number) {
    struct stat st {};
    const int fd = ::fcntl(unit(number).fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) fatal(errno, "open");
    if (::fstat(fd, &st) != 0) fatal(errno, "open");
    library().kept_inputs.push_back({fd, {st.st_dev, st.st_ino}});
}

void close_all_units(Ending ending) {
    const CloseMode mode = ending == Ending::normal ? CloseMode::quiet : CloseMode::abandoning;
    for (Unit& u : library().units)
        if (u.connected()) close_unit(u, mode);
}

void remove_temporary_outputs() {
    const Library* lib = library_if_made();
    if (!lib) return;
    for (const Unit& u : lib->units) remove_hidden_name(u.replacement);
}

int get_slow(Unit& u, const char* context) {
    for (;;) {
        if (u.pos < u.end) {
            if (*u.pos != '\r') return static_cast<unsigned char>(*u.pos++);
            if (u.pos + 1 < u.end) {
                if (u.pos[1] == '\n') {
                    u.pos += 2;
                    return '\n';
                }
                ++u.pos;
                return '\r';
            }
            if (!refill(u, context)) {
                ++u.pos;
                return '\r';
            }
            continue;
        }
        if (!refill(u, context)) {
            u.end_reached = true;
            return end_of_input;
        }
    }
}

namespace {

// Reads up to `bytes` into the room after the buffered input of a regular file with
// `threads` threads at once, each its share by pread, and moves the descriptor past what
// arrived. Stops short at the end of the file; a share that fails is read no further, so
// that the next read meets the failure and reports it.
void read_ahead_together(Unit& u, std::size_t bytes, unsigned threads) {
    const off_t at = ::lseek(u.fd, 0, SEEK_CUR);
    if (at < 0) return;
    char* const room = u.in.get() + (u.end - u.in.get());
    const std::size_t share = (bytes + threads - 1) / threads;
    std::size_t arrived[max_together] = {};
    run_together(threads, [&](unsigned k) {
        const std::size_t from = std::min(bytes, share * k);
        const std::size_t size = std::min(bytes, from + share) - from;
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pread(u.fd, room + from + done, size - done,
                                      at + static_cast<off_t>(from + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        arrived[k] = done;
    });
    std::size_t contiguous = 0;
    for (unsigned k = 0; k < threads && contiguous == std::min(bytes, share * k); ++k)
        contiguous += arrived[k];
    if (contiguous == 0) return;
    if (::lseek(u.fd, at + static_cast<off_t>(contiguous), SEEK_SET) < 0) fatal(errno, "lseek");
    u.end = room + contiguous;
    mark_end(u);
}

}  // namespace

bool fill_input(Unit& u, std::size_t wanted, const char* context, unsigned threads) {
    if (u.in && static_cast<std::size_t>(u.end - u.pos) >= wanted) return true;
    if (!u.out.empty() && !write_pending(u)) fatal(errno, "write");
    // Room for the wanted bytes and the one kept before them.
    if (input_capacity(u) < wanted + 1 && !enlarge_input(u, wanted + 1)) return false;
    compact_input(u);
    const std::size_t unread = static_cast<std::size_t>(u.end - u.pos);
    if (threads > 1 && u.regular_file && unread < wanted)
        read_ahead_together(u, wanted - unread, std::min(threads, max_together));
    while (static_cast<std::size_t>(u.end - u.pos) < wanted && read_more(u, context)) {
    }
    return true;
}

std::int64_t input_offset(const Unit& u) {
    if (!u.connected() || !u.regular_file) return -1;
    return logical_position(u);
}

void seek_input(Unit& u, std::int64_t offset) {
    if (u.in) {
        const off_t at = ::lseek(u.fd, 0, SEEK_CUR);
        if (at < 0) fatal(errno, "lseek");
        // The unread bytes buffered are the file's bytes up to `at`.
        const std::int64_t first = at - (u.end - u.pos);
        if (offset >= first && offset <= at) {
            u.pos = u.end - (at - offset);
            u.end_reached = false;
            return;
        }
        forget_input(u);
    }
    if (::lseek(u.fd, static_cast<off_t>(offset), SEEK_SET) < 0) fatal(errno, "lseek");
    u.end_reached = false;
}

void prepare_write(Unit& u, const char* start_context) {
    if (!u.connected()) fatal(Error::unit_not_connected, start_context);
    if (!u.writable) {
        if (!u.has_name) fatal(Error::cannot_write_file, start_context);
        const off_t at = u.regular_file ? logical_position(u) : 0;
        if (at < 0) fatal(errno, "lseek");
        int fd = ::open(u.name.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) fatal(Error::cannot_write_file, start_context);
        if (at > 0 && ::lseek(fd, at, SEEK_SET) < 0) fatal(errno, "lseek");
        if (::close(u.fd) != 0 && errno != EINTR) fatal(errno, "close");
        u.fd = fd;
        u.writable = true;
        if (u.in) forget_input(u);
    } else if (u.in) {
        drop_input(u);
    }
    u.written = true;
    u.ever_written = true;
}

void put_line(Unit& u, std::string_view record) {
    u.out.append(record);
    u.out.push_back('\n');
    if (u.line_flush || u.out.size() >= output_flush_size) flush(u);
}

void put_unended(Unit& u, std::string_view record) {
    u.out.append(record);
    flush(u);
}

void flush(Unit& u) {
    if (!write_pending(u)) fatal(errno, "write");
}

}  // namespace gridio
