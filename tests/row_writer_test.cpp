// Rows written on several threads: the same bytes, handed to the system in the same
// write() calls, as the serial loop, for rows of one record, of several records and of
// records of one field; each row prepared once on a worker before it is read; and the
// programs' outputs, console lines and failure reports the same for every thread count,
// also when a value in a middle row would not read back.
#include "gridio/row_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gridio/layouts.h"
#include "gridio/units.h"
#include "tests/support/environment.h"
#include "tests/support/file_tree.h"
#include "tests/support/grid_texts.h"
#include "tests/support/process.h"
#include "tests/support/sanitizer.h"
#include "tests/support/writer_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace gridio;
using namespace testsupport;

constexpr int file_unit = 3;

// The write() calls this process has made so far.
long write_calls() {
    std::ifstream io("/proc/self/io");
    for (std::string key; io >> key;) {
        long value = 0;
        io >> value;
        if (key == "syscw:") return value;
    }
    ADD_FAILURE() << "no write count in /proc/self/io";
    return -1;
}

// What one write of rows left: the file, the write() calls made during the rows, and where
// the unit stood after them (bytes handed to the system, bytes still buffered).
struct Written {
    std::string file;
    long write_calls;
    off_t handed_over;
    std::size_t buffered;
};

template <class RowValues>
Written write_file_of_rows(const fs::path& path, const Layout& layout, RowCounts counts,
                           const RowValues& row_values, unsigned threads,
                           RowPreparation* preparation = nullptr) {
    unitopen(file_unit, path.string(), false);
    const long calls_before = write_calls();
    write_rows(file_unit, layout, counts, row_values, preparation, threads);
    Written w{{},
              write_calls() - calls_before,
              ::lseek(unit(file_unit).fd, 0, SEEK_CUR),
              unit(file_unit).out.size()};
    unitclose(file_unit);
    w.file = read_file(path);
    return w;
}

// Values of many magnitudes and signs, some rounding to zero ("-0.00" must not appear) or
// to the last decimal's halfway point, all fitting a field of width 10 with 2 decimals.
const auto sample_value = [](std::size_t row, std::size_t column) {
    const std::size_t k = row * 7919 + column * 104729;
    switch (k % 7) {
        case 0:
            return -0.0;
        case 1:
            return -0.001 * static_cast<double>(k % 5);
        case 2:
            return static_cast<double>(k % 100000) / 8.0 - 3000.0;  // quarters and eighths
        case 3:
            return 99999.99 - static_cast<double>(k % 1000);
        case 4:
            return -9999.99 + static_cast<double>(k % 977) * 0.013;
        default:
            return static_cast<double>(k % 123457) * 0.37 + 0.005;
    }
};
const auto sample_row = [](std::size_t row) {
    return [row](std::size_t column) { return sample_value(row, column); };
};

TEST(RowWriter, EveryThreadCountWritesTheSerialBytesInTheSerialWriteCalls) {
    const struct {
        const char* what;
        const Layout* layout;
        RowCounts counts;
    } cases[] = {
        {"rows of exactly one record", &depth_layout_4, {120, 4500}},
        {"rows of two records and one field", &depth_layout_2, {50, 9001}},
        {"rows of a full and a short record", &depth_layout_4, {100, 4501}},
        {"many rows of three fields", &depth_layout_2, {200000, 3}},
        {"one row", &depth_layout_2, {1, 12000}},
        {"records of one field each", &coordinate_layout, {1000, 3}},
        {"rows without values", &depth_layout_2, {3, 0}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Written serial =
            write_file_of_rows(dir / "serial", *c.layout, c.counts, sample_row, 1);
        ASSERT_FALSE(serial.file.empty());
        for (unsigned threads : {2u, 3u, 4u, 8u}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            const Written w =
                write_file_of_rows(dir / "threads", *c.layout, c.counts, sample_row, threads);
            EXPECT_TRUE(w.file == serial.file) << "the files differ";
            // AddressSanitizer's runtime makes write() calls of its own (probes of memory
            // through a pipe), so only the other build counts them.
            if (!address_sanitizer) {
                EXPECT_EQ(w.write_calls, serial.write_calls);
            }
            EXPECT_EQ(w.handed_over, serial.handed_over);
            EXPECT_EQ(w.buffered, serial.buffered);
        }
    }
}

// Adds 0.5 × (row + 1) to each value of the row it prepares, counting the preparations of
// each row and noting the highest worker number seen.
class ShiftRows final : public RowPreparation {
  public:
    ShiftRows(std::vector<double>& values, RowCounts counts)
        : values_(values), counts_(counts), prepared_(counts.rows) {}
    void prepare_row(std::size_t row, unsigned worker) override {
        prepared_[row].fetch_add(1);
        unsigned seen = highest_worker_.load();
        while (worker > seen && !highest_worker_.compare_exchange_weak(seen, worker)) {
        }
        for (std::size_t c = 0; c < counts_.columns; ++c)
            values_[row * counts_.columns + c] += 0.5 * static_cast<double>(row + 1);
    }
    int times_prepared(std::size_t row) const { return prepared_[row].load(); }
    unsigned highest_worker() const { return highest_worker_.load(); }

  private:
    std::vector<double>& values_;
    RowCounts counts_;
    std::vector<std::atomic<int>> prepared_;
    std::atomic<unsigned> highest_worker_{0};
};

TEST(RowWriter, EachRowIsPreparedOnceBeforeItsValuesAreRead) {
    const RowCounts counts{60, 9001};  // 9 rows to a buffer: several buffers for each worker
    std::vector<double> shifted(counts.rows * counts.columns);
    for (std::size_t row = 0; row < counts.rows; ++row)
        for (std::size_t c = 0; c < counts.columns; ++c)
            shifted[row * counts.columns + c] =
                sample_value(row, c) + 0.5 * static_cast<double>(row + 1);
    TempDir dir;
    const auto shifted_row = [&shifted, &counts](std::size_t row) {
        return [values = &shifted[row * counts.columns]](std::size_t c) { return values[c]; };
    };
    const std::string expected =
        write_file_of_rows(dir / "expected", depth_layout_2, counts, shifted_row, 1).file;
    for (unsigned threads : {1u, 2u, 4u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::vector<double> values(counts.rows * counts.columns);
        for (std::size_t row = 0; row < counts.rows; ++row)
            for (std::size_t c = 0; c < counts.columns; ++c)
                values[row * counts.columns + c] = sample_value(row, c);
        ShiftRows shift(values, counts);
        const auto value_row = [&values, &counts](std::size_t row) {
            return [row_values = &values[row * counts.columns]](std::size_t c) {
                return row_values[c];
            };
        };
        const Written w = write_file_of_rows(dir / "prepared", depth_layout_2, counts, value_row,
                                             threads, &shift);
        EXPECT_TRUE(w.file == expected) << "the files differ";
        for (std::size_t row = 0; row < counts.rows; ++row)
            ASSERT_EQ(shift.times_prepared(row), 1) << "row " << row;
        EXPECT_LT(shift.highest_worker(), threads);
        EXPECT_TRUE(values == shifted);
    }
}

// BATHYGRID_THREADS set for the programs that the tests start while the object lives.
class ThreadsOfPrograms : public SettingOfPrograms {
  public:
    explicit ThreadsOfPrograms(unsigned threads)
        : SettingOfPrograms("BATHYGRID_THREADS", std::to_string(threads)) {}
};

Writer gridthin_copy(std::string input, int nx, int ny) {
    return {"gridthin", "g.grd", std::move(input),
            "g.grd\n1\n1\n" + std::to_string(nx) + "\n1\n1\n" + std::to_string(ny) + "\n",
            "g.grd.s"};
}
// Steep enough nowhere for a correction, so that a huge depth stays where it is.
Writer slopefix_run(std::string input) {
    return {"slopefix", "g.grd", std::move(input), "0.3\n1\n1e30\ng.grd\n", "Bat.corrected"};
}
Writer rasterimport_run(std::string input) {
    return {"rasterimport", "r.asc", std::move(input), "r.asc\nout.grd\n", "out.grd"};
}

struct Outcome {
    RunResult result;
    std::string output;
};

Outcome run_writer(const Writer& w, unsigned threads) {
    ThreadsOfPrograms setting(threads);
    TempDir dir;
    write_file(dir / w.input_name, w.input);
    Outcome o{run(program_path(w.program), {.workdir = dir.path(), .input = w.answers}), {}};
    o.output = read_file(dir / w.output_name);
    return o;
}

TEST(ParallelWriting, EachProgramWritesTheSameFileAndConsoleWithAnyThreadCount) {
    const struct {
        const char* what;
        Writer writer;
    } cases[] = {
        {"gridthin, rows of two records and one field",
         gridthin_copy(grid_text(9001, 40), 9001, 40)},
        {"gridthin, rows of exactly one record", gridthin_copy(grid_text(4500, 60), 4500, 60)},
        {"slopefix, rows of two records and one field", slopefix_run(grid_text(9001, 30))},
        {"slopefix, many short rows", slopefix_run(grid_text(40, 3000))},
        {"rasterimport, rows of two records and one field",
         rasterimport_run(raster_text(9001, 40))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome serial = run_writer(c.writer, 1);
        ASSERT_TRUE(serial.result.exited_with(0)) << serial.result.err;
        ASSERT_GT(serial.output.size(), c.writer.input.size() / 2);
        for (unsigned threads : {2u, 4u}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            const Outcome o = run_writer(c.writer, threads);
            EXPECT_TRUE(o.result.exited_with(0)) << o.result.err;
            EXPECT_EQ(o.result.out, serial.result.out);
            EXPECT_EQ(o.result.err, "");
            EXPECT_TRUE(o.output == serial.output) << "the files differ";
        }
    }
}

// Reads everything written into the FIFO `path` until its last writer closes it.
class FifoReader {
  public:
    explicit FifoReader(const fs::path& path)
        : path_(path), thread_([this] {
              const int fd = ::open(path_.c_str(), O_RDONLY);
              if (fd < 0) return;
              char chunk[65536];
              for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
                  text_.append(chunk, static_cast<std::size_t>(n));
              ::close(fd);
          }) {}
    // Waits for the end of the stream; a reader still waiting for a writer is let go.
    std::string finish() {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        thread_.join();
        return text_;
    }

  private:
    fs::path path_;
    std::string text_;
    std::thread thread_;
};

// Runs `w` with its output name a FIFO, which it writes in place, or a file holding an
// earlier output, which it replaces; returns what the output received or holds after.
Outcome run_failing_writer(const Writer& w, unsigned threads, bool into_fifo) {
    ThreadsOfPrograms setting(threads);
    TempDir dir;
    write_file(dir / w.input_name, w.input);
    Outcome o;
    if (into_fifo) {
        EXPECT_EQ(::mkfifo((dir / w.output_name).c_str(), 0600), 0);
        FifoReader reader(dir / w.output_name);
        o.result = run(program_path(w.program), {.workdir = dir.path(), .input = w.answers});
        o.output = reader.finish();
    } else {
        write_file(dir / w.output_name, "an earlier output\n");
        o.result = run(program_path(w.program), {.workdir = dir.path(), .input = w.answers});
        const std::map<std::string, std::string> expected_tree{
            {w.input_name, w.input}, {w.output_name, "an earlier output\n"}};
        EXPECT_EQ(tree_of(dir.path()), expected_tree);
    }
    return o;
}

TEST(ParallelWriting, AValueThatWouldNotReadBackEndsTheRunAsInTheSerialLoop) {
    // The value sits in the second record of a middle row, after more than 1 MiB of rows
    // has gone to the system.
    const struct {
        const char* what;
        Writer writer;
        const char* layout;
    } cases[] = {
        {"gridthin", gridthin_copy(grid_text(9001, 40, -1e9, 25, 6000), 9001, 40), "(4500F10.2)"},
        {"slopefix", slopefix_run(grid_text(9001, 40, 1e9, 25, 6000)), "(4500F12.4)"},
        {"rasterimport", rasterimport_run(raster_text(9001, 40, 1e9, 25, 6000)), "(4500F10.2)"},
    };
    for (const auto& c : cases) {
        for (const bool into_fifo : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << c.what << (into_fifo ? ", into a FIFO" : ", replacing a file"));
            const Outcome serial = run_failing_writer(c.writer, 1, into_fifo);
            EXPECT_EQ(serial.result.signal, SIGABRT);
            EXPECT_NE(serial.result.err.find(std::string("field overflow: ")), std::string::npos)
                << serial.result.err;
            EXPECT_NE(serial.result.err.find(std::string("last format: ") + c.layout),
                      std::string::npos)
                << serial.result.err;
            if (into_fifo) {
                // The rows before it and the first record of its row, nothing of the value's.
                EXPECT_GT(serial.output.size(), std::size_t{1} << 21);
                EXPECT_EQ(serial.output.back(), '\n');
            }
            for (unsigned threads : {2u, 4u}) {
                SCOPED_TRACE(testing::Message() << threads << " threads");
                const Outcome o = run_failing_writer(c.writer, threads, into_fifo);
                EXPECT_EQ(o.result.signal, SIGABRT);
                EXPECT_EQ(o.result.err, serial.result.err);
                EXPECT_EQ(o.result.out, serial.result.out);
                EXPECT_TRUE(o.output == serial.output)
                    << "received " << o.output.size() << " bytes, serially "
                    << serial.output.size();
            }
        }
    }
}

}  // namespace
