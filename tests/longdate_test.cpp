/*
 * Runs the longdate program as a separate process under chosen kinds of input and output, and
 * checks exactly what it writes and how it ends. Most tests pass input to the harness and hand the
 * outcome to one shared check of standard output, standard error and exit status, with tables of
 * cases feeding the parameterised ones. The terminal tests instead hold a conversation, typing a
 * line at a time and comparing the whole screen so far after each step. The prompt and message
 * strings are shared by both kinds, so a change of wording in longdate is followed here in one
 * place.
 */
#include "harness.hpp"

#include <csignal>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using harness::escaped;
using harness::Input;
using harness::Output;

const std::string monthPrompt = "Please enter a month number from 1 to 12: ";
const std::string dayPrompt = "Please enter a day number from 1 to 31: ";
const std::string yearPrompt = "Please enter a year number: ";
// Built from the three strings above, so it must stay below them: constants like these are
// initialised in the order they appear in the file.
const std::string allPrompts = monthPrompt + dayPrompt + yearPrompt;

harness::Outcome runWithInput(const std::string& input)
{
    return harness::run({input, Input::Pipe, Output::Captured});
}

// Shows the whole outcome, escaped, whenever an expectation fails.
void expectOutcome(const harness::Outcome& outcome, const std::string& out, const std::string& err,
                   int exitStatus)
{
    SCOPED_TRACE("stdout \"" + escaped(outcome.out) + "\", stderr \"" + escaped(outcome.err)
                 + "\"");
    // A failed ASSERT returns from this function only, skipping the comparisons, which would mean
    // little after a timeout; the calling test goes on.
    ASSERT_FALSE(outcome.timedOut) << "longdate did not finish in time";
    EXPECT_EQ(escaped(outcome.out), escaped(out));
    EXPECT_EQ(escaped(outcome.err), escaped(err));
    EXPECT_EQ(outcome.exitStatus, exitStatus);
}

// Three numbers with a month from 1 to 12: the prompts, the date line, status 0.

struct GoodInput {
    // Becomes the last part of the test's name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char* name;
    // Turned into a std::string when passed on, so it would end at the first null byte.
    const char* input;
    // Without the line end, which the test adds.
    const char* dateLine;
};

// GoogleTest prints a parameter through this operator; without it, the struct would be shown as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const GoodInput& c)
{
    return os << c.name;
}

class DateLineTest : public ::testing::TestWithParam<GoodInput> {};

TEST_P(DateLineTest, WritesThePromptsThenTheDate)
{
    expectOutcome(runWithInput(GetParam().input), allPrompts + GetParam().dateLine + "\n", "", 0);
}

// Day and year differ at their limits. The largest and smallest int are taken as days, and one
// step past either is an error in the bad input table, but a year out of range is replaced by the
// nearest limit: 99999999999 gives 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Pipe, DateLineTest,
    ::testing::Values(
        GoodInput{"OnePerLine", "3\n14\n2015\n", "March 14, 2015"},
        GoodInput{"AllOnOneLine", "3 14 2015\n", "March 14, 2015"},
        GoodInput{"TabsBlankLinesAndNoFinalLineEnd", "\n\t3\n\n 14\t2015", "March 14, 2015"},
        GoodInput{"LeadingZerosAndPlusSignVanish", "07 +4 099\n", "July 4, 99"},
        GoodInput{"NoCalendarCheck", "2 30 2015\n", "February 30, 2015"},
        GoodInput{"DayZero", "4 0 2015\n", "April 0, 2015"},
        GoodInput{"DayNinetyNine", "6 99 1\n", "June 99, 1"},
        GoodInput{"NegativeDay", "5 -3 2015\n", "May -3, 2015"},
        GoodInput{"LargestDay", "8 2147483647 1\n", "August 2147483647, 1"},
        GoodInput{"SmallestDay", "8 -2147483648 1\n", "August -2147483648, 1"},
        GoodInput{"YearZero", "1 1 0\n", "January 1, 0"},
        GoodInput{"NegativeYear", "3 15 -44\n", "March 15, -44"},
        GoodInput{"LargestYearHasNoGrouping", "12 31 2147483647\n", "December 31, 2147483647"},
        GoodInput{"YearTooLargeShowsTheBound", "12 31 99999999999\n", "December 31, 2147483647"},
        GoodInput{"YearTooSmallShowsTheBound", "1 1 -99999999999\n", "January 1, -2147483648"},
        GoodInput{"TextAfterTheYearIsIgnored", "10 9 1999 and more\nlines\n", "October 9, 1999"},
        GoodInput{"NumberEndsAtNonDigit", "11 5 1605x\n", "November 5, 1605"}),
    [](const ::testing::TestParamInfo<GoodInput>& info) { return info.param.name; });

class MonthNameTest : public ::testing::TestWithParam<int> {};

TEST_P(MonthNameTest, NamesEachMonthInFull)
{
    static const char* const names[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
    const int month = GetParam();
    // Months count from 1 and the array from 0, so month 1 picks names[0], January, and month 12
    // picks names[11], December.
    expectOutcome(runWithInput(std::to_string(month) + " 1 2000\n"),
                  allPrompts + names[month - 1] + " 1, 2000\n", "", 0);
}

// Range leaves out its end, so this gives 1 to 12; a larger end would index past the names.
INSTANTIATE_TEST_SUITE_P(Pipe, MonthNameTest, ::testing::Range(1, 13));

TEST(InputTest, StopsReadingAfterTheYear)
{
    // The writer keeps the pipe open: a program that read on would hang here.
    expectOutcome(harness::run({"3 14 2015 still typing", Input::OpenPipe, Output::Captured}),
                  allPrompts + "March 14, 2015\n", "", 0);
}

// Bad input from a pipe or file: one message, the prompts so far, status 1.

struct BadInput {
    const char* name;
    const char* input;
    // Counts the prompt for the number that failed: a bad day gives 2, the month's prompt and the
    // day's.
    int promptsWritten;
    // Without the "longdate: " prefix and the line end, which the test adds.
    const char* message;
};

std::ostream& operator<<(std::ostream& os, const BadInput& c)
{
    return os << c.name;
}

// Joins the prompts in the order they are asked; count must be from 0 to 3, as the array holds
// three.
std::string firstPrompts(int count)
{
    const std::string prompts[] = {monthPrompt, dayPrompt, yearPrompt};
    std::string text;
    for (int i = 0; i < count; ++i)
        text += prompts[i];
    return text;
}

const char* const badMonth = "the month must be a whole number from 1 to 12";
const char* const badDay = "the day must be a whole number from -2147483648 to 2147483647";
// Names no range, since a year out of range is not an error.
const char* const badYear = "the year must be a whole number";

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, StopsWithOneMessage)
{
    const BadInput& c = GetParam();
    expectOutcome(runWithInput(c.input), firstPrompts(c.promptsWritten),
                  std::string("longdate: ") + c.message + "\n", 1);
}

// 4294967299 is 2 to the power 32, plus 3, so a program that kept only the low 32 bits would take
// it for March. A sign with nothing after it is a bad number even where the input ends, while
// blank input counts as ended.
INSTANTIATE_TEST_SUITE_P(
    Pipe, BadInputTest,
    ::testing::Values(BadInput{"MonthIsAWord", "March 14 2015\n", 1, badMonth},
                      BadInput{"MonthZero", "0 14 2015\n", 1, badMonth},
                      BadInput{"MonthThirteen", "13 14 2015\n", 1, badMonth},
                      BadInput{"MonthNegative", "-3 14 2015\n", 1, badMonth},
                      BadInput{"MonthBeyondInt", "4294967299 14 2015\n", 1, badMonth},
                      BadInput{"MonthIsASignAlone", "- 14 2015\n", 1, badMonth},
                      BadInput{"DayIsAWord", "3 ides 2015\n", 2, badDay},
                      BadInput{"DayAfterADecimalPoint", "3.5 14 2015\n", 2, badDay},
                      BadInput{"DayTooLarge", "3 2147483648 2015\n", 2, badDay},
                      BadInput{"DayTooSmall", "3 -2147483649 2015\n", 2, badDay},
                      BadInput{"YearIsAWord", "3 14 MMXV\n", 3, badYear},
                      BadInput{"YearIsASignAtTheEnd", "3 14 -", 3, badYear},
                      BadInput{"NoInput", "", 1, "input ended before the month number"},
                      BadInput{"OnlyWhiteSpace", " \n\t\n", 1,
                               "input ended before the month number"},
                      BadInput{"EndsAfterTheMonth", "3\n", 2, "input ended before the day number"},
                      BadInput{"EndsAfterTheDay", "3 14", 3, "input ended before the year number"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return info.param.name; });

TEST(InputTest, UnreadableInputIsAReadError)
{
    // The month's prompt is expected because it is written before the first read, the one that
    // fails. The reason is the system's text for the error, which keeps this apart from input that
    // merely ended.
    expectOutcome(harness::run({"", Input::Directory, Output::Captured}), monthPrompt,
                  "longdate: read error: Is a directory\n", 1);
}

TEST(InputTest, ClosedInputIsAReadError)
{
    expectOutcome(harness::run({"", Input::Closed, Output::Captured}), monthPrompt,
                  "longdate: read error: Bad file descriptor\n", 1);
}

// Standard output that cannot be written.

TEST(OutputTest, FullDeviceIsAWriteError)
{
    // /dev/full is a Linux device that refuses every write for lack of space; where it is missing
    // the test is skipped, not failed.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    expectOutcome(harness::run({"3 14 2015\n", Input::Pipe, Output::Full}), "",
                  "longdate: write error: No space left on device\n", 1);
}

TEST(OutputTest, FailedDateLineIsAWriteError)
{
    // Room for the prompts only, so the last write, the date line's, fails.
    expectOutcome(harness::run({"3 14 2015\n", Input::Pipe, Output::FillsUp, allPrompts.size()}),
                  allPrompts, "longdate: write error: File too large\n", 1);
}

TEST(OutputTest, ClosedOutputIsAWriteError)
{
    expectOutcome(harness::run({"3 14 2015\n", Input::Pipe, Output::Closed}), "",
                  "longdate: write error: Bad file descriptor\n", 1);
}

TEST(OutputTest, ClosedPipeEndsTheProgramBySigpipe)
{
    const harness::Outcome outcome = harness::run({"3 14 2015\n", Input::Pipe, Output::Broken});
    ASSERT_FALSE(outcome.timedOut);
    // A process killed by a signal has no exit status of its own, so this checks the signal and
    // does not use expectOutcome.
    EXPECT_EQ(outcome.signal, SIGPIPE) << "stderr \"" << escaped(outcome.err) << "\"";
}

// At a terminal: the screen, with the terminal's echo of what is typed.

class TerminalTest : public ::testing::Test {
protected:
    // Types keys, then expects the screen to have grown by exactly shown.
    void typeAndSee(const std::string& keys, const std::string& shown)
    {
        // Grows with each call, so the calls in a test must follow the order of the conversation:
        // after the month is typed it holds the month's prompt, the echoed "3" and the day's
        // prompt.
        expected_ += shown;
        terminal_.type(keys);
        ASSERT_TRUE(terminal_.waitForScreen(expected_))
            << "screen \"" << escaped(terminal_.screen()) << "\"\nwanted \"" << escaped(expected_)
            << "\"";
    }

    // GoogleTest makes a new fixture object for each test, so no screen or expected text carries
    // over.
    harness::Terminal terminal_;
    std::string expected_;
};

TEST_F(TerminalTest, ShowsEachPromptBeforeReading)
{
    // Types nothing and just waits for the prompt; keys sent earlier could be echoed ahead of it.
    typeAndSee("", monthPrompt);
    // The terminal shows a line end as "\r\n", both in its echo and in what longdate writes.
    typeAndSee("3\n", "3\r\n" + dayPrompt);
    typeAndSee("14\n", "14\r\n" + yearPrompt);
    typeAndSee("2015\n", "2015\r\nMarch 14, 2015\r\n");
    EXPECT_EQ(terminal_.waitForExit(), 0);
}

TEST_F(TerminalTest, BadMonthIsAnsweredAndAskedUntilGood)
{
    typeAndSee("", monthPrompt);
    // The rest of the bad line is thrown away, not taken as the day and year.
    typeAndSee("13 14 2015\n",
               "13 14 2015\r\nlongdate: " + std::string(badMonth) + "\r\n" + monthPrompt);
    typeAndSee("March\n", "March\r\nlongdate: " + std::string(badMonth) + "\r\n" + monthPrompt);
    // All three numbers are already there, so the last two prompts come out back to back with no
    // typing between them.
    typeAndSee("3 14 2015\n", "3 14 2015\r\n" + dayPrompt + yearPrompt + "March 14, 2015\r\n");
    // Earlier bad entries do not count against the status once a date is written.
    EXPECT_EQ(terminal_.waitForExit(), 0);
}

TEST_F(TerminalTest, MessageAfterAPromptStartsItsOwnLine)
{
    typeAndSee("", monthPrompt);
    // The cursor stands after the year's prompt when "x" is refused, so a line end comes before
    // the message; after a bad month, the typed Enter had already started a new line. Only the
    // year is asked again, and month 1 and day 2 are kept.
    typeAndSee("1 2 x\n", "1 2 x\r\n" + dayPrompt + yearPrompt
                              + "\r\nlongdate: " + std::string(badYear) + "\r\n" + yearPrompt);
    typeAndSee("2015\n", "2015\r\nJanuary 2, 2015\r\n");
    EXPECT_EQ(terminal_.waitForExit(), 0);
}

TEST_F(TerminalTest, CtrlDEndsWithStatusOne)
{
    typeAndSee("", monthPrompt);
    typeAndSee("3\n", "3\r\n" + dayPrompt);
    // Byte 4 is Ctrl-D, which ends the input when typed on an empty line. No Enter was typed, so
    // the message needs its own line end first, and the day is not asked again.
    typeAndSee("\x04", "\r\nlongdate: input ended before the day number\r\n");
    EXPECT_EQ(terminal_.waitForExit(), 1);
}

}  // namespace
