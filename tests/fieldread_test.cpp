// Fixed-field reads of the 80-character text field and the name field: cutting, padding,
// line ends (LF and CR LF) and the two ends of input.
#include "gridio/fieldread.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/record_files.h"
#include "tests/support/process.h"

using namespace gridio;
using namespace testsupport;
using recordtest::read_from;

namespace {

// Pads a field's text with blanks to the 80 columns a read fills; every caller passes at most 80
// characters, so "abc" gets 77 blanks.
std::string padded(const std::string& text) {
    return text + std::string(80 - text.size(), ' ');
}

// Runs `count` successive field reads on a unit that read_from serves with `content`, so each read
// starts where the one before it left the input.
std::vector<std::string> fields_read(const std::string& content, int count) {
    std::vector<std::string> fields;
    read_from(content, [&](int u) {
        for (int k = 0; k < count; ++k) {
            // The buffer is left unset, so comparing against full 80-character strings also checks
            // that fieldread writes every byte.
            char field[80];
            fieldread(u, field, sizeof field);
            // Built from pointer and size, the string keeps all 80 bytes, code-0 bytes and
            // trailing blanks included, where a C-string constructor would stop at the first zero.
            fields.emplace_back(field, sizeof field);
        }
    });
    return fields;
}

struct ReadCase {
    const char* what;
    std::string content;
    std::vector<std::string> fields;  // two reads
};

// The second field, "next" in every case, shows where the first read left the input: a
// 100-character line gives its first 80 characters with the other 20 skipped, and in "a\rb\r\r\n"
// only the CR right before the LF ends the line.
TEST(FieldRead, OneLinePerField) {
    const std::string a80(80, 'a');
    const ReadCase cases[] = {
        {"a short line is padded", "abc def\nnext\n", {padded("abc def"), padded("next")}},
        {"a long line is cut and its rest skipped",
         std::string(100, 'a') + "\nnext\n",
         {a80, padded("next")}},
        {"an empty line gives blanks", "\nnext\n", {padded(""), padded("next")}},
        {"leading blanks and tabs are kept",
         "  a\tb \nnext\n",
         {padded("  a\tb "), padded("next")}},
        {"CR LF ends a line", "abc\r\nnext\r\n", {padded("abc"), padded("next")}},
        {"a CR LF right after 79 characters",
         std::string(79, 'a') + "\r\nnext\n",
         {padded(std::string(79, 'a')), padded("next")}},
        {"a CR LF right after 80 characters", a80 + "\r\nnext\n", {a80, padded("next")}},
        {"a CR elsewhere is data", "a\rb\r\r\nnext\n", {padded("a\rb\r"), padded("next")}},
        {"the last line without a line end", "abc\n" + a80, {padded("abc"), a80}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fields_read(c.content, 2), c.fields);
    }
}

TEST(FieldRead, CrLfAcrossTheEndOfAFileBuffer) {
    // Files are read in blocks of 1 MiB, the first block one byte short; the CR of "abc"
    // is the last byte of that block and its LF the first of the next.
    const std::size_t first_block = (std::size_t{1} << 20) - 1;
    // With first_block = 1048575, the x line fills bytes 0 to 1048569, its LF is byte 1048570,
    // "abc" bytes 1048571 to 1048573 and the CR byte 1048574, the first block's last.
    const std::string first_line(first_block - 5, 'x');
    const std::string content = first_line + "\nabc\r\nnext\n";
    // Stops the test if the CR no longer falls on the block's last byte, since the check below
    // would then not cross the block boundary.
    ASSERT_EQ(content.find('\r'), first_block - 1);
    // The long first line is cut to 80 columns; "abc" must come back without its CR, and "next"
    // shows the LF was not read as an empty line.
    EXPECT_EQ(fields_read(content, 3),
              (std::vector<std::string>{std::string(80, 'x'), padded("abc"), padded("next")}));
}

// ---------------------------------------------------------------------------------------
// The name field, answered on standard input of the test program.

const std::string report_tail =
    "apparent state: unit 5 (unnamed)\nlast format: (A)\n"
    "lately reading sequential formatted external IO\n";

// The driver reads the answer as 80 columns and the whole output is compared: the first blank
// within them becomes a code-0 byte, while a blank past column 80, as after 80 'n', leaves the
// field unchanged.
TEST(NameField, TheNameEndsAtTheFirstBlank) {
    struct Case {
        const char* what;
        std::string input;
        std::string field;  // as echoed: the code-0 mark in place of the first blank
    };
    const Case cases[] = {
        {"a blank after the name and more words", "abc def\n",
         std::string("abc\0def", 7) + std::string(73, ' ')},
        {"an empty answer", "\n", std::string(1, '\0') + std::string(79, ' ')},
        {"an answer beginning with a blank", " abc\n",
         std::string("\0abc", 4) + std::string(76, ' ')},
        {"an answer of exactly 80 characters", std::string(80, 'n') + "\n", std::string(80, 'n')},
        {"80 characters, a blank and more", std::string(80, 'n') + " more\n", std::string(80, 'n')},
        {"a blank inside the field and more after it", "abc " + std::string(100, 'n') + "\n",
         std::string("abc\0", 4) + std::string(76, 'n')},
        {"a CR LF line end", "abc\r\n", std::string("abc\0", 4) + std::string(76, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        RunResult r =
            run(GRIDIO_DRIVER, {.workdir = dir.path(), .input = c.input, .arguments = {"name"}});
        EXPECT_TRUE(r.exited_with(0));
        EXPECT_EQ(r.out, " Name:  " + c.field + "\n");
        EXPECT_EQ(r.err, "");
    }
}

// The file name is the text before the first blank; an empty text, from an empty answer or one
// starting with a blank, aborts with "open: null file name", otherwise the file lands in the
// working directory.
TEST(NameField, OpenUsesTheTextBeforeTheFirstBlank) {
    struct Case {
        const char* what;
        std::string input;
        std::string file;  // empty: the open is refused
    };
    const Case cases[] = {
        {"a blank inside", "out.grd more words\n", "out.grd"},
        {"80 characters and a blank", std::string(80, 'n') + " x\n", std::string(80, 'n')},
        {"empty", "\n", ""},
        {"beginning with a blank", " out.grd\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        RunResult r = run(GRIDIO_DRIVER,
                          {.workdir = dir.path(), .input = c.input, .arguments = {"open-output"}});
        if (c.file.empty()) {
            EXPECT_EQ(r.signal, SIGABRT);
            EXPECT_EQ(r.out, " Output filename: ");
            EXPECT_EQ(r.err,
                      "open: null file name\napparent state: unit 1 named \n"
                      "lately reading sequential formatted external IO\n");
        } else {
            EXPECT_TRUE(r.exited_with(0));
            EXPECT_EQ(r.out, " Output filename:  done\n");
            // Finding the file under the expected name checks that the open used just the text
            // before the blank.
            EXPECT_EQ(read_file(dir / c.file), " written\n");
        }
    }
}

// Each answer has a non-blank character past column 80, a tab counting as one, so the driver
// aborts with "file name too long" instead of opening a cut name.
TEST(NameField, NameRunningPastTheFieldIsRefused) {
    // Cutting it would open, or replace, another file than the one named.
    const struct {
        const char* what;
        std::string input;
    } cases[] = {
        {"81 characters", std::string(81, 'n') + "\n"},
        {"a path of 106 characters", "sub/" + std::string(102, 'n') + "\n"},
        {"80 characters and a tab", std::string(80, 'n') + "\tx\n"},
        {"81 characters at the end of the input", std::string(81, 'n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        RunResult r = run(GRIDIO_DRIVER,
                          {.workdir = dir.path(), .input = c.input, .arguments = {"open-output"}});
        EXPECT_EQ(r.signal, SIGABRT);
        EXPECT_EQ(r.out, " Output filename: ");
        EXPECT_EQ(r.err,
                  "file name too long: off end of record\napparent state: unit 5 (unnamed)\n"
                  "lately reading sequential formatted external IO\n");
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

// A last line shorter than the field and without a line end ends input here just as empty input
// does; both abort with the same report.
TEST(NameField, EndOfInputBeforeTheName) {
    struct Case {
        const char* what;
        std::string input;
    };
    const Case cases[] = {
        {"no input at all", ""},
        {"a last line shorter than the field without a line end", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        RunResult r =
            run(GRIDIO_DRIVER, {.workdir = dir.path(), .input = c.input, .arguments = {"name"}});
        EXPECT_EQ(r.signal, SIGABRT);
        EXPECT_EQ(r.out, " Name: ");
        EXPECT_EQ(r.err, "fmt: end of file\n" + report_tail);
    }
}

// An unended last line of 80 characters is read as a whole name, with no code-0 byte since no
// blank falls in the field; the second read then fails at its start, with a report unlike the
// ended-line case below.
TEST(NameField, ReadAfterTheLastLineOf80CharactersWithoutLineEnd) {
    TempDir dir;
    const std::string name(80, 'n');
    RunResult r =
        run(GRIDIO_DRIVER, {.workdir = dir.path(), .input = name, .arguments = {"two-names"}});
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(r.out, " Name:  " + name + "\n Name: ");
    EXPECT_EQ(r.err, "read start: end of file\n" + report_tail);
}

TEST(NameField, ReadAfterTheLastLineEnded) {
    TempDir dir;
    RunResult r =
        run(GRIDIO_DRIVER, {.workdir = dir.path(), .input = "abc\n", .arguments = {"two-names"}});
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(r.out, " Name:  abc" + std::string(1, '\0') + std::string(76, ' ') + "\n Name: ");
    EXPECT_EQ(r.err, "fmt: end of file\n" + report_tail);
}

}  // namespace
