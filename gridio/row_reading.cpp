#include "gridio/row_reading.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gridio/fixed_fields.h"
#include "gridio/freeread.h"
#include "gridio/in_process.h"
#include "gridio/plain_decimal.h"
#include "gridio/together.h"
#include "gridio/units.h"

namespace gridio {

namespace {

constexpr const char* list_in = "list in";
// The most text buffered ahead, whatever the threads.
constexpr std::size_t max_read_ahead = std::size_t{64} << 20;

// Rows from..to-1 read by their statements, the first from column `first_column` on;
// where each row that starts here starts goes to starts[r], when given.
void read_by_statements(int unit, std::int32_t columns, RowPlaces places, std::int64_t from,
                        std::int32_t first_column, std::int64_t to, std::int64_t* starts) {
    for (std::int64_t r = from; r < to; ++r) {
        check_stop_request();
        const std::int32_t first = r == from ? first_column : 0;
        if (starts && first == 0) starts[r] = input_offset(gridio::unit(unit));
        FreeRead row(unit);
        row.items(places.row(r) + first, static_cast<std::size_t>(columns - first));
        row.end();
    }
}

// The lines of one row as the text lays them out: `per_line` values on each line, the
// rest on the last.
struct RowLayout {
    std::int32_t columns;
    std::int32_t per_line;
    std::int32_t lines;
    std::int32_t offset(std::int32_t k) const { return k * per_line; }
    std::int32_t count(std::int32_t k) const {
        return k + 1 < lines ? per_line : columns - per_line * (lines - 1);
    }
};

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The layout that the first line suggests: as many values on each line as it holds words,
// all of a row on one line when it holds at least a row or nothing.
RowLayout layout_of_first_line(const char* p, std::int32_t columns) {
    std::int32_t words = 0;
    while (*p != '\n' && words < columns) {
        while (is_blank(*p)) ++p;
        if (*p == '\n') break;
        ++words;
        while (*p != '\n' && !is_blank(*p)) ++p;
    }
    if (words == 0 || words >= columns) return {columns, columns, 1};
    return {columns, words, (columns + words - 1) / words};
}

// Parses the line at p as `count` fields of one width, the width that the first field
// takes, ending right after the last: the form the grid writers give every line. Returns
// the start of the next line, or nullptr when the line has another form or lies within
// fixed_fields_overread bytes of `readable`, the end of the text at hand. The line ends
// within [p, end).
const char* parse_fixed_width_line(const char* p, const char* end, const char* readable,
                                   double* out, std::int32_t count) {
    const char* q = p;
    while (is_blank(*q)) ++q;
    if (*q == '-' || *q == '+') ++q;
    while ((*q >= '0' && *q <= '9') || *q == '.') ++q;
    const auto width = static_cast<std::size_t>(q - p);
    if (width == 0 || width > 16) return nullptr;
    const std::size_t length = width * static_cast<std::size_t>(count);
    if (static_cast<std::size_t>(end - p) <= length || p[length] != '\n' ||
        static_cast<std::size_t>(readable - (p + length)) < fixed_fields_overread)
        return nullptr;
    return parse_fixed_fields(p, length, count, out) ? p + length + 1 : nullptr;
}

// Parses one line of `count` plain decimals separated by blanks and tabs into `out`; the
// row's last line may go on after them (dropped, as the statement's end drops it), any
// other must end after its last value. Returns the start of the next line, or nullptr when
// the line does not have this form. The line ends within [p, end); the text at hand, read
// past the line to speed the parse, ends at `readable`.
const char* parse_line(const char* p, const char* end, const char* readable, double* out,
                       std::int32_t count, bool ends_row) {
    if (const char* next = parse_fixed_width_line(p, end, readable, out, count)) return next;
    for (std::int32_t k = 0; k < count; ++k) {
        while (is_blank(*p)) ++p;
        const char* after = scan_plain_decimal(p, out[k]);
        if (!after || (*after != ' ' && *after != '\t' && *after != '\n')) return nullptr;
        p = after;
    }
    if (ends_row)
        return static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))) +
               1;
    while (is_blank(*p)) ++p;
    return *p == '\n' ? p + 1 : nullptr;
}

// A run of whole lines of the block, parsed by one thread.
struct Piece {
    const char* begin = nullptr;
    const char* end = nullptr;
    std::int64_t lines = 0;       // line ends within it
    std::int64_t first_line = 0;  // index of its first line among the rows' lines
    // What the parse found.
    const char* stop = nullptr;      // start of the first line it could not take
    std::int64_t stop_line = 0;      // that line's index
    std::int64_t last_row = -1;      // highest row it stored into
    const char* data_end = nullptr;  // end of the last row's last line, when within it
    // When not 0, the length that every line of the piece is taken to have: a line of
    // another length stops the parse, as text of another form does.
    std::size_t line_length = 0;
};

std::int64_t count_lines(const char* p, const char* end) {
    std::int64_t lines = 0;
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))))
        ++lines, ++p;
    return lines;
}

// Where the text of a block lies in its file, for noting where rows start.
struct RowStarts {
    std::int64_t* starts;  // nullptr: not noted
    const char* block;
    std::int64_t block_offset;
    void note(std::int64_t row, const char* p) const {
        if (starts) starts[row] = block_offset + (p - block);
    }
};

// Asks the system, in one call, for the pages of the rows that the piece's lines fill: page
// faults taken one at a time cost more. Only rows whose text has arrived are asked for, so
// a file that ends early commits no more memory than it fills. Refused advice changes
// nothing but speed.
void prepare_pages_of_rows(const Piece& piece, const RowLayout& layout, std::int32_t rows,
                           RowPlaces places) {
    const std::int64_t first = piece.first_line / layout.lines;
    const std::int64_t last =
        std::min<std::int64_t>(rows, (piece.first_line + piece.lines) / layout.lines) - 1;
    if (last <= first) return;
    const double* low = std::min(places.row(first), places.row(last));
    const double* high = std::max(places.row(first), places.row(last)) + layout.columns;
    constexpr std::uintptr_t page = 4096;
    const auto from = reinterpret_cast<std::uintptr_t>(low) & ~(page - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(high);
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

void parse_piece(Piece& piece, const RowLayout& layout, std::int32_t rows, RowPlaces places,
                 const RowStarts& starts, const char* readable) {
    prepare_pages_of_rows(piece, layout, rows, places);
    const char* p = piece.begin;
    std::int64_t line = piece.first_line;
    while (p < piece.end) {
        const std::int64_t row = line / layout.lines;
        if (row >= rows) return;
        const auto k = static_cast<std::int32_t>(line % layout.lines);
        const bool ends_row = k + 1 == layout.lines;
        if (k == 0) starts.note(row, p);
        piece.last_row = row;
        const char* next = parse_line(p, piece.end, readable, places.row(row) + layout.offset(k),
                                      layout.count(k), ends_row);
        if (!next ||
            (piece.line_length && static_cast<std::size_t>(next - p) != piece.line_length)) {
            piece.stop = p;
            piece.stop_line = line;
            return;
        }
        p = next;
        ++line;
        if (ends_row && row + 1 == rows) {
            piece.data_end = p;
            return;
        }
    }
}

// Splits [begin, end), whole lines, into `count` pieces of about equal size at line ends.
void split_lines(const char* begin, const char* end, unsigned count, Piece* pieces) {
    const auto size = static_cast<std::size_t>(end - begin);
    const char* from = begin;
    for (unsigned k = 0; k < count; ++k) {
        const char* to = k + 1 == count ? end : begin + size / count * (k + 1);
        if (to < from) to = from;
        if (to > begin && to < end && to[-1] != '\n') {
            const void* line_end = std::memchr(to, '\n', static_cast<std::size_t>(end - to));
            to = static_cast<const char*>(line_end) + 1;
        }
        pieces[k] = Piece{};
        pieces[k].begin = from;
        pieces[k].end = to;
        from = to;
    }
}

// Splits [begin, lines_end), whole lines, into `count` pieces of about as many lines each,
// without counting them, when the text looks like lines of one length: the first line's
// length divides the whole, and each piece then starts after a line end. Each piece's
// parse checks every line's length. Returns false, splitting nothing, for other text.
bool split_lines_of_one_length(const char* begin, const char* lines_end, unsigned count,
                               Piece* pieces) {
    const void* first_end = std::memchr(begin, '\n', static_cast<std::size_t>(lines_end - begin));
    const auto length = static_cast<std::size_t>(static_cast<const char*>(first_end) - begin) + 1;
    const auto size = static_cast<std::size_t>(lines_end - begin);
    if (size % length != 0) return false;
    const auto lines = static_cast<std::int64_t>(size / length);
    for (unsigned k = 1; k < count; ++k) {
        const char* from = begin + static_cast<std::ptrdiff_t>(length) * (lines * k / count);
        if (from > begin && from[-1] != '\n') return false;
    }
    for (unsigned k = 0; k < count; ++k) {
        const std::int64_t first = lines * k / count;
        const std::int64_t after = lines * (k + 1) / count;
        pieces[k] = Piece{};
        pieces[k].begin = begin + static_cast<std::ptrdiff_t>(length) * first;
        pieces[k].end = begin + static_cast<std::ptrdiff_t>(length) * after;
        pieces[k].lines = after - first;
        pieces[k].line_length = length;
    }
    return true;
}

// Zeroes the rows from column `column` of row `row` to the end of row `last_row`, as they
// were before a parse that is to be done again.
void zero_rows_from(RowPlaces places, std::int32_t columns, std::int64_t row, std::int32_t column,
                    std::int64_t last_row) {
    std::fill(places.row(row) + column, places.row(row) + columns, 0.0);
    for (std::int64_t r = row + 1; r <= last_row; ++r)
        std::fill(places.row(r), places.row(r) + columns, 0.0);
}

// The bytes at `offset` of the file open on fd, up to `size` of them: fewer only at its
// end or where it cannot be read (the unit's own reading then meets the same end or
// failure, and reports it).
std::size_t read_at(int fd, char* to, std::size_t size, std::int64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, to + done, size - done, static_cast<off_t>(offset) + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Lines of one length read straight from their file: where they are, and the rows they
// fill.
struct LinesInFile {
    int fd;
    std::int64_t first_line;  // the line at `offset`
    std::int64_t offset;
    std::size_t length;         // of every line, its end included
    std::int64_t lines_a_read;  // lines read into a buffer at a time
    RowLayout layout;
    std::int32_t rows;
    RowPlaces places;
    std::int64_t* starts;  // nullptr: not noted
};

// One thread's share of a run of lines of one length, read straight from the file.
struct DirectShare {
    std::int64_t first_line = 0;
    std::int64_t end_line = 0;
    char* buffer = nullptr;  // room for lines_a_read lines and the parse's read past them
    // What the parse found.
    std::int64_t stop_line = -1;  // the first line not taken, -1 when it took all
    std::int64_t last_row = -1;   // highest row it stored into
};

// Reads the lines of the share into its buffer, a few at a time, and parses them there as
// a piece of lines of one length; stops at the first line that is not all there or not of
// the form and length of the others.
void read_share_directly(const LinesInFile& f, DirectShare& share) {
    for (std::int64_t from = share.first_line; from < share.end_line; from += f.lines_a_read) {
        const std::int64_t count = std::min(f.lines_a_read, share.end_line - from);
        const std::int64_t at =
            f.offset + (from - f.first_line) * static_cast<std::int64_t>(f.length);
        const std::size_t bytes = static_cast<std::size_t>(count) * f.length;
        auto whole = static_cast<std::int64_t>(read_at(f.fd, share.buffer, bytes, at) / f.length);
        // The piece ends at a line end, as the parse of a line needs one ahead of it.
        while (whole > 0 && share.buffer[static_cast<std::size_t>(whole) * f.length - 1] != '\n')
            --whole;
        Piece piece;
        piece.begin = share.buffer;
        piece.end = share.buffer + static_cast<std::size_t>(whole) * f.length;
        piece.first_line = from;
        piece.lines = whole;
        piece.line_length = f.length;
        parse_piece(piece, f.layout, f.rows, f.places, RowStarts{f.starts, share.buffer, at},
                    share.buffer + bytes + fixed_fields_overread);
        share.last_row = std::max(share.last_row, piece.last_row);
        if (piece.stop) {
            share.stop_line = piece.stop_line;
            return;
        }
        if (whole < count) {
            share.stop_line = from + whole;
            return;
        }
    }
}

struct FreeBuffer {
    void operator()(char* p) const { std::free(p); }
};

// Reads the rows' lines from line `line` on, which starts at the unit's position, as lines
// of `length` bytes straight from the file: each thread takes a share of a run of lines,
// reads them a few at a time into a buffer of its own, where they stay in the cache, and
// parses them there, checking every line's length. Returns the line to go on from by the
// unit's own reading, the unit positioned at its start: past the rows when all were taken,
// else the first line that was not, the rows from it on zero as they began. Returns `line`
// at once when the buffers cannot be had.
std::int64_t read_lines_directly(Unit& u, std::int64_t line, std::size_t length,
                                 const RowLayout& layout, std::int32_t rows, RowPlaces places,
                                 const RowReading& how, unsigned threads, std::int64_t* starts) {
    constexpr std::size_t most_a_read = std::size_t{256} << 10;
    const std::int64_t offset = input_offset(u);
    if (offset < 0) return line;
    LinesInFile f{u.fd, line, offset, length, 1, layout, rows, places, starts};
    f.lines_a_read = static_cast<std::int64_t>(
        std::max<std::size_t>(1, std::min(how.block_per_thread, most_a_read) / length));
    const std::size_t room =
        static_cast<std::size_t>(f.lines_a_read) * length + fixed_fields_overread;
    const std::unique_ptr<char[], FreeBuffer> buffers(
        static_cast<char*>(std::calloc(threads, room)));
    if (!buffers) return line;
    const std::int64_t total = std::int64_t{rows} * layout.lines;
    const auto start_of = [&](std::int64_t l) {
        return offset + (l - f.first_line) * static_cast<std::int64_t>(length);
    };
    // Runs as long as the most text read ahead: between them, stop requests are seen.
    const std::int64_t run_lines = std::max<std::int64_t>(
        threads, static_cast<std::int64_t>(
                     std::min(threads * how.block_per_thread * 16, max_read_ahead) / length));
    while (line < total) {
        check_stop_request();
        const std::int64_t run = std::min(run_lines, total - line);
        DirectShare shares[max_together];
        for (unsigned k = 0; k < threads; ++k) {
            shares[k].first_line = line + run * k / threads;
            shares[k].end_line = line + run * (k + 1) / threads;
            shares[k].buffer = buffers.get() + k * room;
        }
        run_together(threads, [&](unsigned k) { read_share_directly(f, shares[k]); });
        unsigned k = 0;
        while (k < threads && shares[k].stop_line < 0) ++k;
        if (k < threads) {
            const std::int64_t stop = shares[k].stop_line;
            std::int64_t last_row = -1;
            for (unsigned later = k; later < threads; ++later)
                last_row = std::max(last_row, shares[later].last_row);
            const std::int64_t row = stop / layout.lines;
            if (row <= last_row)
                zero_rows_from(places, layout.columns, row,
                               layout.offset(static_cast<std::int32_t>(stop % layout.lines)),
                               last_row);
            seek_input(u, start_of(stop));
            return stop;
        }
        line += run;
    }
    seek_input(u, start_of(line));
    return line;
}

// Whether the unit's stream can be read ahead in large blocks: a regular file or a FIFO,
// where reading on never waits on a person typing.
bool reads_ahead(const Unit& u) {
    struct stat st {};
    return u.connected() && ::fstat(u.fd, &st) == 0 &&
           (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode));
}

}  // namespace

void read_rows(int unit_number, std::int32_t columns, std::int32_t rows, RowPlaces places,
               const RowReading& how, std::int64_t* starts) {
    const unsigned threads = std::clamp(how.threads, 1u, max_together);
    Unit& u = unit(unit_number);
    if (threads == 1 || rows < 1 || columns < 1 || !reads_ahead(u)) {
        read_by_statements(unit_number, columns, places, 0, 0, rows, starts);
        return;
    }
    const std::size_t block =
        std::min(threads * std::max<std::size_t>(how.block_per_thread, 1), max_read_ahead);
    RowLayout layout{columns, columns, 1};
    bool layout_known = false;
    Piece pieces[max_together];
    bool read_directly = false;
    std::int64_t line = 0;  // the next line: row line / lines, line % lines within it
    for (;;) {
        check_stop_request();
        if (line / layout.lines >= rows) return;
        if (!fill_input(u, block, list_in, threads)) break;
        const BufferedInput input = buffered_input(u);
        const void* last =
            memrchr(input.begin, '\n', static_cast<std::size_t>(input.end - input.begin));
        if (!last) break;
        const char* lines_end = static_cast<const char*>(last) + 1;
        if (!layout_known) {
            layout = layout_of_first_line(input.begin, columns);
            layout_known = true;
        }
        const RowStarts row_starts{starts, input.begin, starts ? input_offset(u) : 0};
        if (!split_lines_of_one_length(input.begin, lines_end, threads, pieces)) {
            split_lines(input.begin, lines_end, threads, pieces);
            run_together(threads, [&](unsigned k) {
                pieces[k].lines = count_lines(pieces[k].begin, pieces[k].end);
            });
        }
        std::int64_t next_line = line;
        for (unsigned k = 0; k < threads; ++k) {
            pieces[k].first_line = next_line;
            next_line += pieces[k].lines;
        }
        run_together(threads, [&](unsigned k) {
            parse_piece(pieces[k], layout, rows, places, row_starts, input.end);
        });

        unsigned k = 0;
        while (k < threads && !pieces[k].stop && !pieces[k].data_end) ++k;
        if (k == threads) {
            consume_buffered(u, lines_end);
            line = next_line;
            // A whole block of lines of one length: the rest of a regular file is read
            // straight from it, once.
            if (pieces[0].line_length && u.regular_file && !read_directly) {
                read_directly = true;
                line = read_lines_directly(u, line, pieces[0].line_length, layout, rows, places,
                                           how, threads, starts);
            }
            continue;
        }
        if (pieces[k].data_end) {
            consume_buffered(u, pieces[k].data_end);
            return;
        }
        // Text of another form: the rows from the line that stopped the parse to the last
        // row stored into are read again by their statements, from zero as they began.
        const Piece& stopped = pieces[k];
        std::int64_t last_row = stopped.last_row;
        for (unsigned later = k + 1; later < threads; ++later)
            last_row = std::max(last_row, pieces[later].last_row);
        const std::int64_t row = stopped.stop_line / layout.lines;
        const std::int32_t column =
            layout.offset(static_cast<std::int32_t>(stopped.stop_line % layout.lines));
        zero_rows_from(places, columns, row, column, last_row);
        consume_buffered(u, stopped.stop);
        read_by_statements(unit_number, columns, places, row, column, last_row + 1, starts);
        line = (last_row + 1) * layout.lines;
    }
    const std::int64_t row = line / layout.lines;
    const std::int32_t column = layout.offset(static_cast<std::int32_t>(line % layout.lines));
    read_by_statements(unit_number, columns, places, row, column, rows, starts);
}

}  // namespace gridio
