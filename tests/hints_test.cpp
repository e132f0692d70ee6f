// The advice bathygrid prints after a failure: chosen by what failed, its number and the
// context its report names, which the failure raised by the library carries.
#include "bathygrid/hints.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "gridio/frame.h"
#include "gridio/in_process.h"
#include "gridio/messages.h"

using bathygrid::advice_for;
using bathygrid::FailureIdentity;
using gridio::Error;

namespace {

// The fallback advice, expected only for identities that have no advice of their own.
const std::string manual_page =
    "The manual page of the program that failed explains this report (DIAGNOSTICS).";

// Gives the failure number that an Error value stands for, so table errors and system errno values
// can share the int field of a row.
constexpr int table(Error error) {
    return static_cast<int>(error);
}

// The failure the library raises for `number` in `context`, caught in process.
gridio::Failure raised(int number, const char* context) {
    // Clears the state left by any earlier fatal call, both before raising and after catching, so
    // each call starts from the same state and none leaks into the next test.
    gridio::reset_after_fatal();
    std::optional<gridio::Failure> caught;
    try {
        // Inside this scope fatal is expected to throw a gridio::Failure; if it returns instead,
        // `caught` stays empty and a logic_error is thrown.
        const gridio::FailureScope scope;
        gridio::fatal(number, context);
    } catch (const gridio::Failure& failure) {
        caught = failure;
    }
    gridio::reset_after_fatal();
    if (!caught) throw std::logic_error("fatal() returned");
    return *caught;
}

// Checks that the failure raised for `number` in `context` carries both, the identity that
// the advice is looked up by.
void expect_failure_carries_its_identity(int number, const char* context) {
    // The number and context that the advice is chosen by must survive the raise unchanged.
    const gridio::Failure failure = raised(number, context);
    EXPECT_EQ(failure.number(), number);
    EXPECT_EQ(failure.context(), context);
}

bool strerror_knows(int number) {
    // With the GNU C library, numbers that have no system meaning give a text starting "Unknown
    // error"; those numbers are skipped.
    return !std::string_view(std::strerror(number)).starts_with("Unknown error");
}

struct Row {
    int number;
    const char* context;
    std::string advice;
};

// The same number gets different advice in different contexts (end_of_file under "list in", "read
// start", "fmt" and "lseek"), and the same context gets different advice under different numbers
// ("invalid integer" under two errors).
TEST(Advice, ContextsThatCallForTheirOwnSentenceGetItAndOthersTheNumbers) {
    const std::string grid_format =
        "The file holds something that is not a number where a value is due: check that it is "
        "a grid file (or, for prepare, a header-labelled raster) and not another format.";
    const std::string any_value =
        "The file holds something that cannot be read as a value: check that it is a grid file "
        "(or, for prepare, a header-labelled raster) and not another format.";
    const std::string any_index =
        "An index lies outside the grid: indices run from 1 to the counts that bathygrid info "
        "shows.";
    const std::string disk_full = "The disk is full; the output was left as it was.";
    const std::string size_limit =
        "The output passes the file size limit (ulimit -f); the output was left as it was.";
    const Row rows[] = {
        {gridio::end_of_file, "list in",
         "The file has fewer values than its header says: it was cut short, or its counts are "
         "wrong."},
        {gridio::end_of_file, "read start",
         "The file has fewer lines than its header says: it was cut short, or its counts are "
         "wrong."},
        {gridio::end_of_file, "fmt",
         "Standard input ended before the file name: give every answer, one per line."},
        {gridio::end_of_file, "lseek",
         "An input ended early: a file was cut short, or standard input ended before every "
         "answer was given."},
        {table(Error::incomprehensible_list_input), "invalid number", grid_format},
        {table(Error::incomprehensible_list_input), "invalid count",
         "A count in the file's header is below 1."},
        {table(Error::incomprehensible_list_input), "exponent field",
         "A number in the file has an exponent without digits or beyond 99999999."},
        {table(Error::incomprehensible_list_input), "bad repetition count",
         "A repeat count (such as 3*5) in the file is 0, negative or too long."},
        {table(Error::incomprehensible_list_input), "text too long",
         "A header label runs on for more than 1 MiB: the file is not a header-labelled raster."},
        {table(Error::incomprehensible_list_input), "invalid integer", any_value},
        {table(Error::read_unexpected_character), "invalid integer",
         "A count in the file's header is not a whole number."},
        {table(Error::subscript_out_of_bounds), "window index",
         "The window lies outside the grid: indices run from 1 to the counts that bathygrid info "
         "shows."},
        {table(Error::subscript_out_of_bounds), "window and stride",
         "This window and stride keep no node along an axis: widen the window or lower the "
         "stride."},
        {table(Error::subscript_out_of_bounds), "zero stride", "A stride must be at least 1."},
        {table(Error::subscript_out_of_bounds), "index", any_index},
        {table(Error::error_in_format), "value not finite",
         "A value is infinite or not a number: check the input's values (or the wave height)."},
        {table(Error::error_in_format), "field overflow",
         "A value does not fit the grid file's fields: depths must lie between -99999.99 and "
         "999999.99 m."},
        {table(Error::cannot_read_file), "input changed",
         "The input was changed while a program read it a second time (its values did not fit "
         "the memory budget); the output was left as it was. Run it again when nothing writes "
         "to the input."},
        {table(Error::cannot_read_file), "read start",
         "A file cannot be read: check that it is a readable file (chmod it), not a folder or a "
         "device."},
        {table(Error::new_file_exists), "output is input",
         "The output would replace the input: choose another output name."},
        {table(Error::new_file_exists), "open",
         "The output exists and may not be replaced: remove it or choose another output name."},
        {table(Error::off_end_of_record), "file name too long",
         "A file name runs on for more than 80 characters without a blank: give a shorter, "
         "relative path."},
        {table(Error::out_of_free_space), "malloc failure",
         "There is not enough memory for this grid."},
        {table(Error::out_of_free_space), "realloc failure",
         "There is not enough memory for this grid."},
        {ENOENT, "open", "The input file does not exist."},
        {ENOENT, "close",
         "A file or folder the program uses does not exist, or was removed while it ran: check "
         "the names and run it again."},
        {EACCES, "open", "The file cannot be read, or the output's folder cannot be written."},
        {EACCES, "write",
         "A file or folder may not be used as the program needs: check its permissions (chmod), "
         "or run in a folder you can write."},
        {ENOSPC, "open",
         "The disk has no room for a new file (it is full, or out of file entries): free space "
         "and run it again."},
        {ENOSPC, "write", disk_full},
        {ENOSPC, "close", disk_full},
        {EFBIG, "write", size_limit},
        {EFBIG, "open", size_limit},
    };
    // Each row checks the advice and also that a failure raised with this identity carries it.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.number) + " " + row.context);
        EXPECT_EQ(advice_for(FailureIdentity{row.number, row.context}), row.advice);
        expect_failure_carries_its_identity(row.number, row.context);
    }
}

TEST(Advice, EveryTableErrorAndEndOfFileHaveTheirOwnAdvice) {
    // Takes every int from error_in_format through temporary_name_too_long inclusive, so each
    // table error must lie within that range to be checked.
    for (int number = table(Error::error_in_format);
         number <= table(Error::temporary_name_too_long); ++number) {
        SCOPED_TRACE(number);
        const std::string advice = advice_for(FailureIdentity{number, "ctx"});
        EXPECT_FALSE(advice.empty());
        EXPECT_NE(advice, manual_page);
        expect_failure_carries_its_identity(number, "ctx");
    }
    // end_of_file lies outside that range and is checked on its own.
    EXPECT_NE(advice_for(FailureIdentity{gridio::end_of_file, "ctx"}), manual_page);
    expect_failure_carries_its_identity(gridio::end_of_file, "ctx");
}

TEST(Advice, CommonSystemErrorsHaveTheirOwnAdviceAndEveryOtherAGeneralOne) {
    const int common[] = {ENOENT,  EACCES, EPERM,  ENOSPC, EDQUOT, EFBIG,        EIO,   EISDIR,
                          ENOTDIR, EROFS,  EMFILE, ENFILE, ENOMEM, ENAMETOOLONG, ELOOP, EEXIST};
    // The catch-all advice for system errors, taken from ENOTTY under "ioctl", which has no
    // sentence of its own.
    const std::string general = advice_for(FailureIdentity{ENOTTY, "ioctl"});
    EXPECT_NE(general, manual_page);
    for (int number : common) {
        SCOPED_TRACE(std::strerror(number));
        const std::string advice = advice_for(FailureIdentity{number, "ctx"});
        // Every common error must have advice distinct from both the catch-all and the manual
        // page.
        EXPECT_NE(advice, general);
        EXPECT_NE(advice, manual_page);
    }
    // Every number from 1 to 99 that strerror names must get some advice that is not the manual
    // page.
    for (int number = 1; number <= 99; ++number) {
        if (!strerror_knows(number)) continue;
        SCOPED_TRACE(std::strerror(number));
        const std::string advice = advice_for(FailureIdentity{number, "ctx"});
        EXPECT_FALSE(advice.empty());
        EXPECT_NE(advice, manual_page);
        expect_failure_carries_its_identity(number, "ctx");
    }
}

TEST(Advice, WhatNamesNoIdentityPointsToTheManual) {
    // 133 is neither a table error nor, here, a system error number, and a negative number never
    // names one, even in the known "open" context.
    EXPECT_EQ(advice_for(FailureIdentity{133, "ctx"}), manual_page);
    EXPECT_EQ(advice_for(FailureIdentity{-7, "open"}), manual_page);
}

}  // namespace
