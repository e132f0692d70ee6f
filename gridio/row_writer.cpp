#include "gridio/row_writer.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "gridio/in_process.h"
#include "gridio/statement.h"
#include "gridio/together.h"
#include "gridio/units.h"

namespace gridio::row_writer_detail {

namespace {

constexpr std::size_t no_piece = static_cast<std::size_t>(-1);

// Whether the rows can be formatted apart from their statements: a layout of one real
// field repeated in each record, and rows of at least one field that fit a buffer.
bool formats_apart(const Layout& layout, RowCounts counts, unsigned threads) {
    const LayoutElement* field = layout.single_field();
    if (threads < 2 || !field || field->width <= 0 || field->repeat <= 0) return false;
    const auto width = static_cast<std::size_t>(field->width);
    return counts.columns > 0 && counts.columns <= row_buffer_size / width;
}

void write_serially(int unit, const Layout& layout, RowCounts counts, const RowSource& source,
                    RowPreparation* preparation) {
    for (std::size_t row = 0; row < counts.rows; ++row) {
        check_stop_request();
        if (preparation) preparation->prepare_row(row, 0);
        source.write_statement(source.values, unit, layout, row, counts.columns);
    }
}

// The rows cut into pieces of whole rows, each formatted by one worker into one of the
// buffers, which the pieces take in turn: piece p goes into buffer p mod the buffer count
// once the piece before it there has been written. The calling thread writes the pieces
// in order. The workers only format: every allocation, statement and write, and so every
// failure, is the calling thread's.
class Pipeline {
  public:
    Pipeline(int unit, const Layout& layout, RowCounts counts, const RowSource& source,
             RowPreparation* preparation, unsigned threads)
        : unit_(unit),
          layout_(layout),
          field_(*layout.single_field()),
          counts_(counts),
          source_(source),
          preparation_(preparation),
          row_size_(counts.columns * static_cast<std::size_t>(field_.width)),
          rows_per_piece_(std::min(row_buffer_size / row_size_, counts.rows)),
          pieces_(rows_per_piece_ == 0 ? 0
                                       : (counts.rows + rows_per_piece_ - 1) / rows_per_piece_) {
        // The calling thread is one of the threads: it formats whenever the piece it is to
        // write next is not ready.
        const std::size_t workers = std::min<std::size_t>(threads - 1, pieces_);
        writer_index_ = threads - 1;
        buffers_.resize(std::min<std::size_t>(2 * threads, pieces_));
        for (Buffer& b : buffers_) b.text.reset(new char[rows_per_piece_ * row_size_]);
        workers_.reserve(workers);
        const NewThreadsTakeNoSignals quiet;
        for (std::size_t w = 0; w < workers; ++w) {
            // A system that refuses another thread leaves the work to those it gave.
            try {
                workers_.emplace_back([this, w] { work(static_cast<unsigned>(w)); });
            } catch (const std::system_error&) {
                break;
            } catch (...) {
                // A failed allocation thrown in process: the workers started must stop.
                stop_workers();
                throw;
            }
        }
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Stops the workers, also when a failure report leaves the writing by an exception
    // (in-process use), and waits for them.
    ~Pipeline() { stop_workers(); }

    // Writes every row; with no worker running, by the serial loop.
    void run() {
        if (workers_.empty()) {
            buffers_.clear();
            write_serially(unit_, layout_, counts_, source_, preparation_);
            return;
        }
        for (std::size_t p = 0; p < pieces_; ++p) {
            check_stop_request();
            Buffer& b = buffer_of(p);
            while (!ready_or_formatted_another(p, b)) {
            }
            write_piece(p, b);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                written_ = p + 1;
            }
            room_.notify_all();
        }
    }

  private:
    // Tells the workers to stop and waits for them.
    void stop_workers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        room_.notify_all();
        for (std::thread& t : workers_) t.join();
        workers_.clear();
    }

    struct Buffer {
        std::unique_ptr<char[]> text;  // the piece's rows, each row_size_ characters
        std::size_t piece = no_piece;  // the piece formatted in it, until it is written
        std::size_t failed_row = 0;    // of that piece: the first row not all formatted
    };

    // Waits until piece p is formatted in b (true), or formats the next piece a worker has
    // not taken, when there is one and its buffer is free (false).
    bool ready_or_formatted_another(std::size_t p, Buffer& b) {
        std::size_t q = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (b.piece == p) return true;
            if (next_piece_ == pieces_ || next_piece_ >= written_ + buffers_.size()) {
                formatted_.wait(lock, [&b, p] { return b.piece == p; });
                return true;
            }
            q = next_piece_++;
        }
        format_into_buffer(q, writer_index_);
        return false;
    }

    Buffer& buffer_of(std::size_t piece) { return buffers_[piece % buffers_.size()]; }
    std::size_t first_row(std::size_t piece) const { return piece * rows_per_piece_; }
    std::size_t end_row(std::size_t piece) const {
        return std::min(first_row(piece) + rows_per_piece_, counts_.rows);
    }

    // A worker: takes the next piece, waits for its buffer, formats it; until no piece is
    // left or the writing stops.
    void work(unsigned worker) {
        for (;;) {
            std::size_t p = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (stopping_ || next_piece_ == pieces_) return;
                p = next_piece_++;
                room_.wait(lock, [this, p] { return stopping_ || p < written_ + buffers_.size(); });
                if (stopping_) return;
            }
            format_into_buffer(p, worker);
        }
    }

    // Formats piece p into its buffer and marks it formatted.
    void format_into_buffer(std::size_t p, unsigned worker) {
        Buffer& b = buffer_of(p);
        b.failed_row = format_piece(p, b.text.get(), worker);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            b.piece = p;
        }
        formatted_.notify_all();
    }

    // Prepares every row of the piece and formats its rows up to the first with a value
    // that would not read back; returns that row, or the end of the piece.
    std::size_t format_piece(std::size_t p, char* out, unsigned worker) {
        const std::size_t end = end_row(p);
        std::size_t failed = end;
        for (std::size_t row = first_row(p); row < end; ++row, out += row_size_) {
            if (preparation_) preparation_->prepare_row(row, worker);
            if (failed == end &&
                source_.render(source_.values, field_, row, counts_.columns, out) < counts_.columns)
                failed = row;
        }
        return failed;
    }

    // The rows formatted go out as their statements put them; the row that failed and the
    // rows after it in the piece get their own statements, the first of which writes the
    // records before the failing value and ends the run with the serial loop's report.
    void write_piece(std::size_t p, const Buffer& b) {
        const char* text = b.text.get();
        for (std::size_t row = first_row(p); row < b.failed_row; ++row, text += row_size_)
            write_row(text);
        for (std::size_t row = b.failed_row; row < end_row(p); ++row)
            source_.write_statement(source_.values, unit_, layout_, row, counts_.columns);
    }

    // One row's statement: the unit, direction and layout recorded for a report as
    // FieldWrite records them, and the records put one by one, so that the unit's stream
    // goes to the system exactly where it does for FieldWrite.
    void write_row(const char* text) {
        begin_statement(unit_, Direction::writing, layout_.text_form);
        Unit& u = unit(unit_);
        prepare_write(u, "write start");
        const std::size_t record_size =
            static_cast<std::size_t>(field_.repeat) * static_cast<std::size_t>(field_.width);
        for (std::size_t done = 0; done < row_size_;) {
            const std::size_t size = std::min(record_size, row_size_ - done);
            put_line(u, {text + done, size});
            done += size;
        }
        end_statement(true);
    }

    const int unit_;
    const Layout& layout_;
    const LayoutElement& field_;
    const RowCounts counts_;
    const RowSource& source_;
    RowPreparation* const preparation_;
    const std::size_t row_size_;
    const std::size_t rows_per_piece_;
    const std::size_t pieces_;
    unsigned writer_index_ = 0;  // the calling thread's worker number for the preparation

    std::vector<Buffer> buffers_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable formatted_;  // a buffer holds its next piece
    std::condition_variable room_;       // a piece has been written
    std::size_t next_piece_ = 0;         // the next piece a worker takes
    std::size_t written_ = 0;            // the pieces written
    bool stopping_ = false;
};

}  // namespace

void write_rows(int unit, const Layout& layout, RowCounts counts, const RowSource& source,
                RowPreparation* preparation, unsigned threads) {
    if (!formats_apart(layout, counts, threads)) {
        write_serially(unit, layout, counts, source, preparation);
        return;
    }
    Pipeline pipeline(unit, layout, counts, source, preparation, threads);
    pipeline.run();
}

}  // namespace gridio::row_writer_detail
