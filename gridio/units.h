// Unit table: units 0..99 connected to text streams, with buffered character input and
// line output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "gridio/replacement.h"

namespace gridio {

inline constexpr int unit_count = 100;
inline constexpr int stderr_unit = 0;
inline constexpr int stdin_unit = 5;
inline constexpr int stdout_unit = 6;
inline constexpr int end_of_input = -1;  // what get() returns at the end of the stream

struct Unit {
    int fd = -1;  // -1: not connected
    bool has_name = false;
    std::string name;
    bool readable = false;
    bool writable = false;
    bool written = false;       // the last operation on the unit was a write
    bool end_reached = false;   // a read met the end of the stream
    bool regular_file = false;  // seekable and cuttable
    bool line_flush = false;    // console: every ended line goes out at once
    bool ever_written = false;  // a write statement ran on the unit since it was opened

    // An output file being written to a temporary file that replaces its target at close.
    Replacement replacement;

    // Input: in[0] keeps the byte before `pos` across refills, so one pushback always fits;
    // *end is a code-0 sentinel, so a scan of blanks or digits stops there by itself.
    std::unique_ptr<char[]> in;
    const char* pos = nullptr;
    const char* end = nullptr;
    std::size_t in_capacity = 0;  // bytes the input buffer holds before its sentinel

    // Output: ended lines waiting to be written to fd.
    std::string out;

    bool connected() const { return fd >= 0; }
};

// A file kept from output, held open for the rest of the run so that its inode cannot
// pass to another file meanwhile.
struct KeptInput {
    int fd;
    FileIdentity identity;
};

// Entry of unit `number`; fails with 101 "illegal unit number" outside 0..99.
Unit& unit(int number);

// Connects units 0, 5 and 6 to standard error, input and output.
void connect_standard_units();

// Opens the file named by `field` (trailing blanks removed, cut at the first code-0
// character) on `number`. must_exist: an input, which must exist and is opened for reading
// only. Otherwise an output: a regular file (or a name not yet taken, or one a symbolic link
// leads to) is written to a temporary file that replaces it when the unit is closed; other
// files (devices, FIFOs) are written in place. Fails with 107 "null file name", 128 "'new'
// file exists" (context "output is input") for a file kept from output, or the system's
// error, context "open".
void unitopen(int number, const char* field, std::size_t length, bool must_exist);
inline void unitopen(int number, std::string_view field, bool must_exist) {
    unitopen(number, field.data(), field.size(), must_exist);
}

// Connects `number` for reading to the file open on `from`, under the same name, through
// a descriptor of its own (the position is set by the reads that follow). Fails with the
// system's error, context "open".
void unitopen_again(int number, int from);

// Keeps the file open on `number` from being opened as an output for the rest of the run.
void keep_from_output(int number);

// Disconnects `number`, keeping the file: flushes, puts a replacing output in place (or
// cuts a file written in place at the current position: 111 "truncation failed in
// endfile"), closes. A failed write, close or renaming is fatal. No-op when not connected.
void unitclose(int number);

// How the close-all of the run frame treats the outputs still open.
enum class Ending {
    normal,    // outputs are put in place as unitclose does, failures ignored
    abnormal,  // replacing outputs are dropped; files written in place keep their lines
};

// Closes every unit with failures ignored (the close-all of the run frame).
void close_all_units(Ending ending);

// Removes the names of temporary output files; async-signal-safe, for a signal handler
// after which the process ends at once.
void remove_temporary_outputs();

// Next character of the unit with CR LF read as one line end ('\n'); end_of_input at
// the end of the stream, which also sets end_reached. A read error is fatal with
// `context`.
int get_slow(Unit& u, const char* context);
inline int get(Unit& u, const char* context) {
    if (u.pos < u.end && *u.pos != '\r') return static_cast<unsigned char>(*u.pos++);
    return get_slow(u, context);
}
// Pushes back the character just read by get(); end_of_input is not pushed back.
inline void unget(Unit& u, int ch) {
    if (ch != end_of_input) --u.pos;
}

// The input buffered for `u` and not yet read, for scanning it in place: the characters
// from begin up to end, where a code-0 sentinel stands. Empty before the first read and
// when everything buffered has been read. Nothing here reads from the stream.
struct BufferedInput {
    const char* begin;
    const char* end;
};
inline BufferedInput buffered_input(const Unit& u) {
    return {u.pos, u.end};
}
// Uses up the buffered input before `next`, a place within buffered_input(u).
inline void consume_buffered(Unit& u, const char* next) {
    u.pos = next;
}

// Reads ahead until at least `wanted` unread bytes are buffered for `u` or its stream has
// ended, enlarging the input buffer as needed; buffered_input(u) then shows them. A regular
// file is read by `threads` threads at once. Returns false, having read nothing, when the
// larger buffer cannot be had. The end of the stream is not recorded: the next get() finds
// it again. A read error is fatal with `context`.
bool fill_input(Unit& u, std::size_t wanted, const char* context, unsigned threads = 1);

// The offset in its file of the next byte a read on `u` takes; -1 when the stream is not a
// regular file or its position cannot be had.
std::int64_t input_offset(const Unit& u);

// Moves the next read on `u`, a regular file, to byte `offset` of the file: within what
// is buffered by moving over it, else by dropping the buffer. The next statement then
// starts there as on a new record. A failed seek is fatal with context "lseek".
void seek_input(Unit& u, std::int64_t offset);

// Prepares a write statement on `u`: reopens a read-only file for update (127 "can't
// write file", with `start_context`) and marks the unit as written.
void prepare_write(Unit& u, const char* start_context);

// Appends an ended line (the record and a line end) to the unit's stream.
void put_line(Unit& u, std::string_view record);
// Appends a record without a line end and flushes the stream (prompts).
void put_unended(Unit& u, std::string_view record);
// Writes the unit's pending output; a write failure is fatal.
void flush(Unit& u);

}  // namespace gridio
