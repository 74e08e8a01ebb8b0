#include "expectations.hpp"
#include "harness.hpp"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace expectations;
using harness::escaped;
using harness::Input;
using harness::Output;

harness::Outcome runWithInput(const std::string& input)
{
    return harness::run({input, Input::Pipe, Output::Captured});
}

// More white space than one read takes.
const std::string manyBlanks(100000, ' ');

// Three numbers with a month from 1 to 12: the prompts, the date line, status 0.

struct GoodInput {
    const char* name;
    std::string input;
    const char* dateLine;
};

std::ostream& operator<<(std::ostream& os, const GoodInput& c)
{
    return os << c.name;
}

class DateLineTest : public ::testing::TestWithParam<GoodInput> {};

// promise: date-line
// promise: input-from-pipe-or-file
// promise: prompt-ends-in-one-space
// promise: prompts
// promise: prompts-back-to-back
// promise: status-0-date-written
TEST_P(DateLineTest, WritesThePromptsThenTheDate)
{
    expectOutcome(runWithInput(GetParam().input), allPrompts + GetParam().dateLine + "\n", "", 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pipe, DateLineTest,
    ::testing::Values(
        // promise: one-per-line-or-several
        GoodInput{"OnePerLine", "3\n14\n2015\n", "March 14, 2015"},
        // promise: one-per-line-or-several
        GoodInput{"AllOnOneLine", "3 14 2015\n", "March 14, 2015"},
        // promise: white-space-skipped
        GoodInput{"TabsBlankLinesAndNoFinalLineEnd", "\n\t3\n\n 14\t2015", "March 14, 2015"},
        // promise: white-space-skipped
        GoodInput{"CarriageReturnsAreWhiteSpace", "3\r\n14\r\n2015\r\n", "March 14, 2015"},
        // promise: white-space-skipped
        GoodInput{"VerticalTabAndFormFeedSeparate", "3\v14\f2015", "March 14, 2015"},
        // promise: white-space-skipped
        GoodInput{"BlanksLongerThanOneRead", manyBlanks + "3 14 2015\n", "March 14, 2015"},
        // promise: leading-zeros-and-plus-vanish
        // promise: sign-accepted
        GoodInput{"LeadingZerosAndPlusSignVanish", "07 +4 099\n", "July 4, 99"},
        // promise: number-ends-at-non-digit
        // promise: sign-begins-next-number
        GoodInput{"SignsSeparateNumbers", "3-14-2015\n", "March -14, -2015"},
        // promise: sign-begins-next-number
        GoodInput{"PlusSignSeparatesNumbers", "3+14 2015\n", "March 14, 2015"},
        // promise: no-calendar-check
        GoodInput{"NoCalendarCheck", "2 30 2015\n", "February 30, 2015"},
        // promise: no-calendar-check
        GoodInput{"DayZero", "4 0 2015\n", "April 0, 2015"},
        // promise: no-calendar-check
        GoodInput{"DayNinetyNine", "6 99 1\n", "June 99, 1"},
        // promise: sign-accepted
        GoodInput{"NegativeDay", "5 -3 2015\n", "May -3, 2015"},
        // promise: day-range
        GoodInput{"LargestDay", "8 2147483647 1\n", "August 2147483647, 1"},
        // promise: day-range
        GoodInput{"SmallestDay", "8 -2147483648 1\n", "August -2147483648, 1"},
        // promise: no-calendar-check
        GoodInput{"YearZero", "1 1 0\n", "January 1, 0"},
        // promise: no-calendar-check
        // promise: sign-accepted
        GoodInput{"NegativeYear", "3 15 -44\n", "March 15, -44"},
        GoodInput{"LargestYearHasNoGrouping", "12 31 2147483647\n", "December 31, 2147483647"},
        // promise: year-beyond-range-bound
        GoodInput{"YearTooLargeShowsTheBound", "12 31 99999999999\n", "December 31, 2147483647"},
        // promise: year-beyond-range-bound
        GoodInput{"YearTooSmallShowsTheBound", "1 1 -99999999999\n", "January 1, -2147483648"},
        // promise: year-beyond-range-bound
        GoodInput{"YearTooLargeAtTheEndShowsTheBound", "12 31 99999999999",
                  "December 31, 2147483647"},
        // promise: text-after-year-unused
        GoodInput{"TextAfterTheYearIsIgnored", "10 9 1999 and more\nlines\n", "October 9, 1999"},
        // promise: number-ends-at-non-digit
        GoodInput{"YearEndsAtNonDigit", "11 5 1605x\n", "November 5, 1605"},
        // promise: text-after-year-unused
        GoodInput{"YearEndsAtDecimalPoint", "3 14 2015.5\n", "March 14, 2015"},
        // promise: text-after-year-unused
        GoodInput{"YearEndsAtItsFirstDecimalPoint", "3 14 2.015\n", "March 14, 2"},
        // promise: numbers-read-as-decimal
        GoodInput{"LeadingZerosAreNotOctal", "010 08 2000\n", "October 8, 2000"},
        // promise: example-from-a-pipe
        GoodInput{"JulyFourth1776", "7 4 1776\n", "July 4, 1776"}),
    caseName<GoodInput>);

class MonthNameTest : public ::testing::TestWithParam<int> {};

// promise: month-names
// promise: month-range
TEST_P(MonthNameTest, NamesEachMonthInFull)
{
    static const char* const names[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
    const int month = GetParam();
    expectOutcome(runWithInput(std::to_string(month) + " 1 2000\n"),
                  allPrompts + names[month - 1] + " 1, 2000\n", "", 0);
}

INSTANTIATE_TEST_SUITE_P(Pipe, MonthNameTest, ::testing::Range(1, 13));

// Options, numbers, empty ones and "--", many times over.
// promise: arguments-ignored
TEST(InvocationTest, ArgumentsAreIgnored)
{
    harness::Setup setup{"3 14 2015\n"};
    for (int i = 0; i < 40; ++i)
        setup.arguments.insert(setup.arguments.end(),
                               {"--help", "-x", "12", "31", "1999", "", "-", "--"});
    expectOutcome(harness::run(setup), allPrompts + "March 14, 2015\n", "", 0);
}

// A German locale reads "2.015" as 2015 and "1.000" as 1000, groups the
// digits it writes and gives a failure's reason in German, and a locale the
// system lacks cannot be made at all.  longdate is given a locale in LANG
// alone or in LC_ALL alone, with every other variable that could choose a
// locale or a language for it cleared.
const char* const germanLocale = "de_DE.UTF-8";

std::vector<std::vector<std::string>> localeEnvironments()
{
    const std::vector<std::string> cleared = {
        "LANGUAGE=", "LC_CTYPE=", "LC_NUMERIC=", "LC_MESSAGES="};
    std::vector<std::vector<std::string>> environments;
    for (const auto& [chosen, other] :
         {std::pair<std::string, std::string>{"LANG=", "LC_ALL="}, {"LC_ALL=", "LANG="}}) {
        for (const std::string locale : {germanLocale, "xx_YY.UTF-8"}) {
            std::vector<std::string> environment = cleared;
            environment.push_back(other);
            environment.push_back(chosen + locale);
            environments.push_back(environment);
        }
    }
    return environments;
}

// Why the German locale cannot show a fault here, or "" if it can: it is
// missing, or, for the reason of a failure, strerror(3) is not translated
// under it (its catalogue is in libc-l10n).
std::string germanLocaleMissing(bool reasonsTranslated)
{
    const locale_t german = newlocale(LC_ALL_MASK, germanLocale, nullptr);
    if (german == nullptr)
        return std::string("no locale ") + germanLocale
               + " here: name it in /etc/locale.gen and run locale-gen";
    // LANGUAGE would choose the language of the probe's reason, not the locale.
    const char* const language = std::getenv("LANGUAGE");
    const std::string kept = language != nullptr ? language : "";
    unsetenv("LANGUAGE");
    const std::string reason = strerror_l(EISDIR, german);
    if (language != nullptr)
        setenv("LANGUAGE", kept.c_str(), 1);
    freelocale(german);
    if (reasonsTranslated && reason == std::strerror(EISDIR))
        return std::string("strerror is not translated under ") + germanLocale
               + ": install libc-l10n";
    return "";
}

struct LocaleCase {
    const char* name;
    Input in;
    const char* input;
    std::string out;
    std::string err;
    int exitStatus;
};

std::ostream& operator<<(std::ostream& os, const LocaleCase& c)
{
    return os << c.name;
}

class LocaleTest : public ::testing::TestWithParam<LocaleCase> {};

// promise: environment-ignored
TEST_P(LocaleTest, ChangesNothingReadOrWritten)
{
    const LocaleCase& c = GetParam();
    const std::string missing = germanLocaleMissing(c.in == Input::Directory);
    if (!missing.empty())
        GTEST_SKIP() << missing;
    for (const std::vector<std::string>& environment : localeEnvironments()) {
        SCOPED_TRACE("with " + environment.back());
        harness::Setup setup{c.input, c.in, Output::Captured};
        setup.environment = environment;
        expectOutcome(harness::run(setup), c.out, c.err, c.exitStatus);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Environment, LocaleTest,
    ::testing::Values(LocaleCase{"DigitsWrittenUngrouped", Input::Pipe, "12 31 2147483647\n",
                                 allPrompts + "December 31, 2147483647\n", "", 0},
                      LocaleCase{"PointEndsTheYear", Input::Pipe, "3 14 2.015\n",
                                 allPrompts + "March 14, 2\n", "", 0},
                      LocaleCase{"PointAfterTheDayIsABadEntry", Input::Pipe, "3 1.000 2015\n",
                                 monthPrompt + dayPrompt, badDay, 1},
                      // promise: reason-from-strerror
                      LocaleCase{"ReasonInEnglish", Input::Directory, "", monthPrompt,
                                 "longdate: read error: Is a directory\n", 1}),
    caseName<LocaleCase>);

// A statically linked program needs no file to start; a dynamically linked
// one cannot open its libraries, and its loader fails with status 127.
// promise: starts-without-files-when-static
TEST(InvocationTest, StartsWhereNoFileMayBeOpenedIfStatic)
{
    if (harness::emulator() != nullptr)
        GTEST_SKIP() << "under an emulator, it is the emulator that starts";
    harness::Setup setup{"3 14 2015\n"};
    setup.noFileAtStart = true;
    const harness::Outcome outcome = harness::run(setup);
    if (harness::programIsStatic()) {
        expectOutcome(outcome, allPrompts + "March 14, 2015\n", "", 0);
    } else {
        ASSERT_FALSE(outcome.timedOut);
        EXPECT_EQ(escaped(outcome.out), "");
        EXPECT_EQ(outcome.exitStatus, 127) << escaped(outcome.err);
    }
}

// The writer keeps the pipe open: a program that read on would hang here.
// promise: no-wait-after-year
TEST(InputTest, StopsReadingAfterTheYear)
{
    expectOutcome(harness::run({"3 14 2015 still typing", Input::OpenPipe, Output::Captured}),
                  allPrompts + "March 14, 2015\n", "", 0);
}

// Whatever comes straight after the year's digits ends it.
class NoWaitAfterYearTest : public ::testing::TestWithParam<GoodInput> {};

// promise: no-wait-after-year
TEST_P(NoWaitAfterYearTest, WritesTheDateWithoutReadingOn)
{
    expectOutcome(harness::run({GetParam().input, Input::OpenPipe, Output::Captured}),
                  allPrompts + GetParam().dateLine + "\n", "", 0);
}

INSTANTIATE_TEST_SUITE_P(OpenPipe, NoWaitAfterYearTest,
                         ::testing::Values(GoodInput{"LineEnd", "3 14 2015\n", "March 14, 2015"},
                                           GoodInput{"Blank", "3 14 2015 ", "March 14, 2015"},
                                           GoodInput{"Sign", "3 14 2015-", "March 14, 2015"},
                                           GoodInput{"Letter", "3 14 2015x", "March 14, 2015"}),
                         caseName<GoodInput>);

// promise: pipe-or-file-stops-at-first-failure
TEST(InputTest, StopsAtABadEntryWithoutReadingOn)
{
    expectOutcome(harness::run({"abc", Input::OpenPipe, Output::Captured}), monthPrompt, badMonth,
                  1);
}

// promise: input-ended-message
TEST(InputTest, DevNullEndsBeforeTheMonth)
{
    expectOutcome(harness::run({"", Input::Null, Output::Captured}), monthPrompt,
                  inputEnded("month"), 1);
}

// A read takes at most 4096 bytes: what the writer sent beyond them in one go
// is left in the pipe for its next reader.
// promise: pipe-rest-left
TEST(InputTest, PipeKeepsWhatTheOneReadDidNotTake)
{
    const std::string input = "3 14 2015\n" + std::string(5000, 'z');
    const harness::Outcome outcome = harness::run({input, Input::Pipe, Output::Captured});
    expectOutcome(outcome, allPrompts + "March 14, 2015\n", "", 0);
    EXPECT_EQ(escaped(outcome.leftUnread), escaped(input.substr(4096)));
}

// A pipe whose open file its parent left non-blocking: what comes later,
// between numbers and inside them, is waited for, and the flag, which the
// parent shares, stays set.
// promise: non-blocking-flags-kept
// promise: non-blocking-input-waited-on
TEST(InputTest, NonBlockingPipeIsWaitedOn)
{
    harness::Setup setup{"3 ", Input::OpenPipe, Output::Captured};
    setup.inputNonBlocking = true;
    harness::Session session(setup);
    for (const char* const more : {"1", "4 2015\n"}) {
        ASSERT_TRUE(session.waitUntilReading()) << "longdate never waited for more";
        session.feed(more);
        ASSERT_TRUE(session.waitUntilInputTaken()) << "longdate never read \"" << more << "\"";
    }
    const harness::Outcome outcome = session.finish();
    expectOutcome(outcome, allPrompts + "March 14, 2015\n", "", 0);
    EXPECT_NE(outcome.inputFlags & O_NONBLOCK, 0) << "the flag was cleared";
}

// However long a non-blocking input stays empty, it is waited on: the poll
// for it has no time limit.
// promise: non-blocking-input-waited-on
TEST(InputTest, NonBlockingPipeIsWaitedOnWithNoTimeLimit)
{
    harness::Setup setup{"3 ", Input::OpenPipe, Output::Captured};
    setup.inputNonBlocking = true;
    harness::Session session(setup);
    ASSERT_TRUE(session.waitUntilPollingWithNoTimeLimit())
        << "longdate never waited for more with no time limit";
    session.feed("14 2015\n");
    expectOutcome(session.finish(), allPrompts + "March 14, 2015\n", "", 0);
}

// The writer of a non-blocking pipe closes while longdate waits: the wait
// reports the hang-up alone, with nothing to read, and that is the end of
// the input, not a failed read.
TEST(InputTest, NonBlockingPipeClosedWhileWaitedOnEndsTheInput)
{
    harness::Setup setup{"3 ", Input::Pipe, Output::Captured};
    setup.inputNonBlocking = true;
    harness::Session session(setup);
    ASSERT_TRUE(session.waitUntilPollingWithNoTimeLimit()) << "longdate never waited for more";
    // finish() closes the writing end of a pipe that holds all it was given.
    expectOutcome(session.finish(), monthPrompt + dayPrompt, inputEnded("day"), 1);
}

// A stop and a continue make a read of a socket with a receive timeout fail
// with EINTR; the read is tried again each time, and takes the answers that
// come then.
void expectDateAfterStops(int stops)
{
    harness::Session session({"", Input::Socket, Output::Captured});
    for (int stop = 1; stop <= stops; ++stop) {
        ASSERT_TRUE(session.waitUntilReading()) << "longdate never waited for input, stop " << stop;
        ASSERT_TRUE(session.stop()) << "longdate did not stop, stop " << stop;
        session.resume();
    }
    session.feed("3 14 2015\n");
    expectOutcome(session.finish(), allPrompts + "March 14, 2015\n", "", 0);
}

// promise: stopped-read-tried-again
TEST(InputTest, ReadInterruptedByAStopIsTriedAgain)
{
    expectDateAfterStops(1);
}

// promise: stopped-read-tried-again
TEST(InputTest, ReadInterruptedByTwoStopsIsTriedAgainEachTime)
{
    expectDateAfterStops(2);
}

// Well past any small limit of tries.
// promise: stopped-read-tried-again
TEST(InputTest, ReadInterruptedByTwentyStopsIsTriedAgainEachTime)
{
    expectDateAfterStops(20);
}

// Reset while longdate waits on it, the socket reports an error along with
// its end: the read that follows says which.
// promise: read-error-message
// promise: reason-from-strerror
TEST(InputTest, NonBlockingSocketResetWhileWaitedOnIsAReadError)
{
    harness::Setup setup{"3 ", Input::Socket, Output::Captured};
    setup.inputNonBlocking = true;
    harness::Session session(setup);
    ASSERT_TRUE(session.waitUntilPollingWithNoTimeLimit()) << "longdate never waited for more";
    session.resetInput();
    expectOutcome(session.finish(), monthPrompt + dayPrompt,
                  "longdate: read error: Connection reset by peer\n", 1);
}

// With no open file allowed, poll(2) cannot watch standard input.  The poll
// already waiting returns when "14" comes, but the next fails: a read error,
// never a spin, the end of the input or a date.
// promise: failed-wait-is-read-error
// promise: read-error-message
TEST(InputTest, WaitThatCannotRunIsAReadError)
{
    harness::Setup setup{"3 ", Input::OpenPipe, Output::Captured};
    setup.inputNonBlocking = true;
    setup.openFilesLimited = true;
    harness::Session session(setup);
    ASSERT_TRUE(session.waitUntilPollingWithNoTimeLimit()) << "longdate never waited for more";
    session.limitOpenFiles(0);
    session.feed("14");
    expectOutcome(session.finish(), monthPrompt + dayPrompt,
                  "longdate: read error: Invalid argument\n", 1);
}

// An interrupted read is tried again at once: a wait before it would fail
// under that limit.  The limit is raised again once longdate is back in its
// read, as UBSan misreports under it.
// promise: stopped-read-tried-again
TEST(InputTest, ReadInterruptedWithNoOpenFileAllowedIsTriedAgainWithoutAWait)
{
    harness::Setup setup{"", Input::Socket, Output::Captured};
    setup.openFilesLimited = true;
    harness::Session session(setup);
    ASSERT_TRUE(session.waitUntilReading()) << "longdate never waited for input";
    const unsigned long long limit = session.limitOpenFiles(0);
    ASSERT_TRUE(session.stop()) << "longdate did not stop";
    session.resume();
    ASSERT_TRUE(session.waitUntilReading()) << "longdate did not read again";
    session.limitOpenFiles(limit);
    session.feed("3 14 2015\n");
    expectOutcome(session.finish(), allPrompts + "March 14, 2015\n", "", 0);
}

// Bad input from a pipe or file: one message, the prompts so far, status 1.

struct BadInput {
    const char* name;
    const char* input;
    int promptsWritten;
    std::string message;
};

std::ostream& operator<<(std::ostream& os, const BadInput& c)
{
    return os << c.name;
}

std::string firstPrompts(int count)
{
    const std::string prompts[] = {monthPrompt, dayPrompt, yearPrompt};
    std::string text;
    for (int i = 0; i < count; ++i)
        text += prompts[i];
    return text;
}

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

// promise: day-message
// promise: failure-one-line-no-date
// promise: message-one-line-on-stderr
// promise: month-message
// promise: pipe-or-file-stops-at-first-failure
// promise: status-1-otherwise
TEST_P(BadInputTest, StopsWithOneMessage)
{
    const BadInput& c = GetParam();
    expectOutcome(runWithInput(c.input), firstPrompts(c.promptsWritten), c.message, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Pipe, BadInputTest,
    ::testing::Values(BadInput{"MonthIsAWord", "March 14 2015\n", 1, badMonth},
                      // promise: month-range
                      BadInput{"MonthZero", "0 14 2015\n", 1, badMonth},
                      // promise: month-range
                      BadInput{"MonthThirteen", "13 14 2015\n", 1, badMonth},
                      // promise: month-range
                      BadInput{"MonthNegative", "-3 14 2015\n", 1, badMonth},
                      // promise: month-range
                      BadInput{"MonthBeyondInt", "4294967299 14 2015\n", 1, badMonth},
                      // promise: lone-sign-is-bad
                      BadInput{"MonthIsASignAlone", "- 14 2015\n", 1, badMonth},
                      // promise: lone-sign-is-bad
                      BadInput{"MonthIsASignAtTheEnd", "+", 1, badMonth},
                      BadInput{"MonthIsAByteAbove0x7f", "\xff 14 2015\n", 1, badMonth},
                      // promise: numbers-read-as-decimal
                      BadInput{"MonthInHexadecimal", "0x10 1 2000\n", 1, badMonth},
                      // promise: number-running-into-text-is-bad
                      BadInput{"MonthRunsIntoLetters", "12abc 14 2015\n", 1, badMonth},
                      // promise: number-running-into-text-is-bad
                      BadInput{"MonthRunsIntoADecimalPoint", "3.5 14 2015\n", 1, badMonth},
                      BadInput{"MonthRunsIntoAComma", "3,14,2015\n", 1, badMonth},
                      BadInput{"MonthRunsIntoASlash", "3/14/2015\n", 1, badMonth},
                      BadInput{"DayIsAWord", "3 ides 2015\n", 2, badDay},
                      // promise: lone-sign-is-bad
                      BadInput{"DayIsASignAlone", "3 - 14 2015\n", 2, badDay},
                      // promise: lone-sign-is-bad
                      BadInput{"DayIsASignAtTheEnd", "3 -", 2, badDay},
                      // promise: number-running-into-text-is-bad
                      BadInput{"DayRunsIntoADecimalPoint", "3 14.5 2015\n", 2, badDay},
                      // promise: number-running-into-text-is-bad
                      BadInput{"DayRunsIntoLetters", "3 14abc 2015\n", 2, badDay},
                      BadInput{"DayRunsIntoAComma", "3 14, 2015\n", 2, badDay},
                      // promise: day-range
                      BadInput{"DayTooLarge", "3 2147483648 2015\n", 2, badDay},
                      // promise: day-range
                      BadInput{"DayTooSmall", "3 -2147483649 2015\n", 2, badDay},
                      // promise: year-message
                      // promise: year-without-digits-is-bad
                      BadInput{"YearIsAWord", "3 14 MMXV\n", 3, badYear},
                      // promise: year-message
                      // promise: year-without-digits-is-bad
                      BadInput{"YearIsALetterThenDigits", "3 14 x5\n", 3, badYear},
                      // promise: lone-sign-is-bad
                      BadInput{"YearIsASignAlone", "3 14 - 2015\n", 3, badYear},
                      // promise: example-bad-entry-from-a-pipe
                      BadInput{"MonthThirteenThenADayAndAYear", "13 1 2000\n", 1, badMonth},
                      // promise: lone-sign-is-bad
                      // promise: year-message
                      BadInput{"YearIsASignAtTheEnd", "3 14 -", 3, badYear},
                      // promise: input-ended-message
                      BadInput{"NoInput", "", 1, inputEnded("month")},
                      // promise: input-ended-message
                      BadInput{"OnlyWhiteSpace", " \n\t\n", 1, inputEnded("month")},
                      // promise: input-ended-message
                      BadInput{"EndsAfterTheMonth", "3\n", 2, inputEnded("day")},
                      // The end of the input ends the month's digits, as any byte but a
                      // digit would.
                      // promise: input-ended-message
                      // promise: number-ends-at-non-digit
                      BadInput{"EndsRightAfterTheMonthsDigits", "3", 2, inputEnded("day")},
                      BadInput{"EndsAfterTheMonthsCarriageReturn", "3\r\n", 2, inputEnded("day")},
                      // promise: input-ended-message
                      BadInput{"EndsAfterTheDay", "3 14", 3, inputEnded("year")}),
    caseName<BadInput>);

// Every byte value in each place where the manual page says what a byte
// does there, each byte's outcome following from its class on the page:
// white space of the C locale, a sign, a digit, or any other byte.

enum class ByteClass { WhiteSpace, Sign, Digit, Other };

ByteClass classOf(int byte)
{
    if (byte != 0 && std::strchr(" \t\n\v\f\r", byte) != nullptr)
        return ByteClass::WhiteSpace;
    if (byte == '+' || byte == '-')
        return ByteClass::Sign;
    if (byte >= '0' && byte <= '9')
        return ByteClass::Digit;
    return ByteClass::Other;
}

std::string byteName(int byte)
{
    const char* const digits = "0123456789abcdef";
    return std::string("0x") + digits[byte >> 4] + digits[byte & 0xf];
}

// What one input gives: the date line, or the number of prompts and the message.
struct ByteOutcome {
    std::string input;
    std::string dateLine;  // "" for a bad entry
    int promptsWritten = 3;
    std::string message{};
    std::string left{};  // what a next reader of the file gets
};

void expectByteOutcome(const harness::Outcome& outcome, const ByteOutcome& expected)
{
    if (expected.dateLine.empty())
        expectOutcome(outcome, firstPrompts(expected.promptsWritten), expected.message, 1);
    else
        expectOutcome(outcome, allPrompts + expected.dateLine + "\n", "", 0);
}

const char* const lastMonths[] = {"October", "November", "December"};

// Straight after the month's digits, "1": white space or a sign ends it, a
// digit goes on with it, and any other byte makes it a bad entry.
ByteOutcome afterTheMonth(int byte)
{
    const std::string b(1, static_cast<char>(byte));
    switch (classOf(byte)) {
    case ByteClass::WhiteSpace:
        return {"1" + b + "14 2015\n", "January 14, 2015"};
    case ByteClass::Sign:
        return {"1" + b + "14 2015\n", byte == '-' ? "January -14, 2015" : "January 14, 2015"};
    case ByteClass::Digit:
        if (byte <= '2')
            return {"1" + b + " 14 2015\n", std::string(lastMonths[byte - '0']) + " 14, 2015"};
        break;
    case ByteClass::Other:
        break;
    }
    return {"1" + b + " 14 2015\n", "", 1, badMonth};
}

// Straight after the day's digits, "1", the same.
ByteOutcome afterTheDay(int byte)
{
    const std::string b(1, static_cast<char>(byte));
    switch (classOf(byte)) {
    case ByteClass::WhiteSpace:
        return {"3 1" + b + "2015\n", "March 1, 2015"};
    case ByteClass::Sign:
        return {"3 1" + b + "2015\n", byte == '-' ? "March 1, -2015" : "March 1, 2015"};
    case ByteClass::Digit:
        return {"3 1" + b + " 2015\n", "March 1" + b + ", 2015"};
    case ByteClass::Other:
        break;
    }
    return {"3 1" + b + " 2015\n", "", 2, badDay};
}

// As the first byte of a file, before "3 14 2015": white space is skipped,
// a sign or a digit begins the month, and any other byte is a bad entry,
// which leaves the file at that byte.
ByteOutcome firstOfTheFile(int byte)
{
    const std::string b(1, static_cast<char>(byte));
    const std::string input = b + "3 14 2015\n";
    const bool march = classOf(byte) == ByteClass::WhiteSpace || byte == '+' || byte == '0';
    if (march)
        return {input, "March 14, 2015", 3, "", "\n"};
    if (classOf(byte) == ByteClass::Other)
        return {input, "", 1, badMonth, input};
    return {input, "", 1, badMonth, " 14 2015\n"};  // -3, or 13 to 93
}

// A place in the input, and what each byte there gives.
struct BytePlace {
    const char* name;
    ByteOutcome (*outcome)(int byte);
};

std::ostream& operator<<(std::ostream& os, const BytePlace& c)
{
    return os << c.name;
}

class EveryByteTest : public ::testing::TestWithParam<BytePlace> {};

// promise: number-ends-at-non-digit
// promise: number-running-into-text-is-bad
// promise: one-per-line-or-several
// promise: sign-begins-next-number
TEST_P(EveryByteTest, EndsANumberGoesOnWithItOrIsABadEntry)
{
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE("byte " + byteName(byte));
        const ByteOutcome expected = GetParam().outcome(byte);
        expectByteOutcome(runWithInput(expected.input), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Pipe, EveryByteTest,
                         ::testing::Values(
                             // promise: month-message
                             BytePlace{"StraightAfterTheMonthsDigits", afterTheMonth},
                             // promise: day-message
                             BytePlace{"StraightAfterTheDaysDigits", afterTheDay}),
                         caseName<BytePlace>);

// promise: file-offset-at-bad-entry
// promise: sign-accepted
// promise: white-space-skipped
TEST(EveryFirstByteTest, OfAFileBeginsANumberIsSkippedOrIsABadEntry)
{
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE("byte " + byteName(byte));
        const ByteOutcome expected = firstOfTheFile(byte);
        const harness::Outcome outcome = harness::run({expected.input, Input::File});
        expectByteOutcome(outcome, expected);
        EXPECT_EQ(escaped(outcome.leftUnread), escaped(expected.left));
    }
}

// A read that fails ends the run, even straight after a number's digits:
// the number may have gone on.

struct ReadError {
    const char* name;
    Input in;
    const char* input;
    int promptsWritten;
    const char* reason;
};

std::ostream& operator<<(std::ostream& os, const ReadError& c)
{
    return os << c.name;
}

class ReadErrorTest : public ::testing::TestWithParam<ReadError> {};

// promise: failure-one-line-no-date
// promise: message-one-line-on-stderr
// promise: read-error-message
// promise: reason-from-strerror
// promise: status-1-otherwise
TEST_P(ReadErrorTest, StopsWithTheReason)
{
    const ReadError& c = GetParam();
    expectOutcome(harness::run({c.input, c.in, Output::Captured}), firstPrompts(c.promptsWritten),
                  std::string("longdate: read error: ") + c.reason + "\n", 1);
}

const char* const reset = "Connection reset by peer";

INSTANTIATE_TEST_SUITE_P(
    Input, ReadErrorTest,
    ::testing::Values(ReadError{"Directory", Input::Directory, "", 1, "Is a directory"},
                      ReadError{"Closed", Input::Closed, "", 1, "Bad file descriptor"},
                      ReadError{"BeforeTheMonth", Input::ResetSocket, "", 1, reset},
                      // promise: read-error-inside-number
                      ReadError{"InsideTheMonth", Input::ResetSocket, "3", 1, reset},
                      ReadError{"BeforeTheDay", Input::ResetSocket, "3 ", 2, reset},
                      // promise: read-error-inside-number
                      ReadError{"InsideTheDay", Input::ResetSocket, "3 14", 2, reset},
                      // promise: read-error-inside-number
                      ReadError{"InsideTheYear", Input::ResetSocket, "3 14 20", 3, reset},
                      // An extraction that failed is no bad entry when the read failed too.
                      // promise: read-error-inside-number
                      ReadError{"AfterALoneSign", Input::ResetSocket, "+", 1, reset},
                      // promise: read-error-inside-number
                      ReadError{"InsideAYearBeyondInt", Input::ResetSocket, "3 14 99999999999", 3,
                                reset}),
    caseName<ReadError>);

// Standard output that cannot be written.

struct WriteError {
    const char* name;
    Input in;
    const char* input;
    Output out;
    std::size_t room;
    std::string written;
    const char* reason;
};

std::ostream& operator<<(std::ostream& os, const WriteError& c)
{
    return os << c.name;
}

class WriteErrorTest : public ::testing::TestWithParam<WriteError> {};

// promise: reason-from-strerror
// promise: status-1-otherwise
// promise: write-error
// promise: write-error-message
TEST_P(WriteErrorTest, StopsWithTheReason)
{
    const WriteError& c = GetParam();
    if (c.out == Output::Full && access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    expectOutcome(harness::run({c.input, c.in, c.out, Output::Captured, c.room}), c.written,
                  std::string("longdate: write error: ") + c.reason + "\n", 1);
}

INSTANTIATE_TEST_SUITE_P(
    Output, WriteErrorTest,
    ::testing::Values(WriteError{"FullDevice", Input::Pipe, "3 14 2015\n", Output::Full, 0, "",
                                 "No space left on device"},
                      // Nothing ever arrives: a program that read before it noticed would hang.
                      // promise: prompt-shown-before-read
                      WriteError{"PromptFailsBeforeAnyRead", Input::OpenPipe, "", Output::Full, 0,
                                 "", "No space left on device"},
                      // Room for the prompts only, so the last write, the date line's, fails.
                      // promise: ignored-signal-write-error
                      WriteError{"DateLineFails", Input::Pipe, "3 14 2015\n", Output::FillsUp,
                                 allPrompts.size(), allPrompts, "File too large"},
                      // Room for "March 14" too, which the file keeps.
                      // promise: date-line-part-kept-in-file
                      WriteError{"DateLinePartlyWritten", Input::Pipe, "3 14 2015\n",
                                 Output::FillsUp, allPrompts.size() + 8, allPrompts + "March 14",
                                 "File too large"},
                      WriteError{"Closed", Input::Pipe, "3 14 2015\n", Output::Closed, 0, "",
                                 "Bad file descriptor"}),
    caseName<WriteError>);

// promise: non-blocking-output-write-error
// promise: write-error-message
TEST(OutputTest, WriteThatWouldWaitOnANonBlockingOutputIsAWriteError)
{
    harness::Setup setup{"3 14 2015\n", Input::Pipe, Output::Clogged};
    setup.outputNonBlocking = true;
    harness::Session session(setup);
    // finish() reads the pipe, which would make room.
    ASSERT_TRUE(session.waitUntilEnded()) << "longdate waited on its output";
    expectOutcome(session.finish(), "", "longdate: write error: Resource temporarily unavailable\n",
                  1);
}

// Room for the prompts and "March 14": the date line's one write cannot
// wait, and puts none of it in the pipe.
// promise: date-line-one-write
TEST(OutputTest, DateLineReachesAPipeWholeOrNotAtAll)
{
    harness::Setup setup{"3 14 2015\n", Input::Pipe, Output::Clogged};
    setup.room = allPrompts.size() + 8;
    setup.outputNonBlocking = true;
    harness::Session session(setup);
    ASSERT_TRUE(session.waitUntilEnded()) << "longdate waited on its output";
    expectOutcome(session.finish(), allPrompts,
                  "longdate: write error: Resource temporarily unavailable\n", 1);
}

// promise: ignored-signal-write-error
TEST(OutputTest, ClosedPipeWithSigpipeIgnoredIsAWriteError)
{
    harness::Setup setup{"3 14 2015\n", Input::Pipe, Output::Broken};
    setup.ignoredSignals = {SIGPIPE};
    expectOutcome(harness::run(setup), "", "longdate: write error: Broken pipe\n", 1);
}

// Room for the prompts only: the date line goes past the limit.
// promise: file-size-limit-sigxfsz
TEST(OutputTest, FileSizeLimitEndsTheProgramBySigxfsz)
{
    harness::Setup setup{"3 14 2015\n", Input::Pipe, Output::SizeLimited};
    setup.room = allPrompts.size();
    const harness::Outcome outcome = harness::run(setup);
    ASSERT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.signal, SIGXFSZ);
    EXPECT_EQ(escaped(outcome.out), escaped(allPrompts));
    EXPECT_EQ(escaped(outcome.err), "");
}

// promise: closed-pipe-sigpipe
// promise: killed-by-signal
TEST(OutputTest, ClosedPipeEndsTheProgramBySigpipe)
{
    const harness::Outcome outcome = harness::run({"3 14 2015\n", Input::Pipe, Output::Broken});
    ASSERT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.signal, SIGPIPE);
    EXPECT_EQ(escaped(outcome.err), "");
}

// From a file, longdate leaves the offset just after the last byte it used,
// as `{ longdate; cat; } < file` shows.

struct FileInput {
    const char* name;
    std::string input;
    std::string out;
    std::string err;
    int exitStatus;
    std::string left;  // what the next reader of the file gets
};

std::ostream& operator<<(std::ostream& os, const FileInput& c)
{
    return os << c.name;
}

class FileInputTest : public ::testing::TestWithParam<FileInput> {};

// From the file's start, and from where another reader left it, as in
// `{ read -r header; longdate; cat; } < file`.
TEST_P(FileInputTest, LeavesTheRestForTheNextReader)
{
    const FileInput& c = GetParam();
    for (const std::string header : {"", "header\n"}) {
        SCOPED_TRACE(header.empty() ? "from the file's start" : "after a line another reader took");
        harness::Setup setup{header + c.input, Input::File, Output::Captured};
        setup.fileStart = header.size();
        const harness::Outcome outcome = harness::run(setup);
        expectOutcome(outcome, c.out, c.err, c.exitStatus);
        EXPECT_EQ(escaped(outcome.leftUnread), escaped(c.left));
    }
}

const std::string pastOneRead = std::string(5000, 'z') + "\n";

INSTANTIATE_TEST_SUITE_P(
    Input, FileInputTest,
    ::testing::Values(
        // promise: file-offset-after-year
        // promise: input-from-pipe-or-file
        // promise: prompts-back-to-back
        FileInput{"AfterTheYearsDigits", "3 14 2015 rest\nmore\n", allPrompts + "March 14, 2015\n",
                  "", 0, " rest\nmore\n"},
        // promise: file-offset-after-year
        FileInput{"OneByteAfterTheYear", "3 14 2015\n", allPrompts + "March 14, 2015\n", "", 0,
                  "\n"},
        // promise: file-offset-after-year
        FileInput{"MoreThanOneReadAfterTheYear", "3 14 2015\n" + pastOneRead,
                  allPrompts + "March 14, 2015\n", "", 0, "\n" + pastOneRead},
        // promise: file-offset-after-year
        // promise: file-offset-at-end
        FileInput{"YearAtTheEnd", "3 14 2015", allPrompts + "March 14, 2015\n", "", 0, ""},
        FileInput{"AfterBlanksLongerThanOneRead", manyBlanks + "3 14 2015 rest\n",
                  allPrompts + "March 14, 2015\n", "", 0, " rest\n"},
        // promise: file-offset-at-bad-entry
        FileInput{"AtAWordInPlaceOfANumber", "3 ides 2015\n", monthPrompt + dayPrompt, badDay, 1,
                  "ides 2015\n"},
        // promise: file-offset-at-bad-entry
        FileInput{"AfterABadNumbersDigits", "13 14 2015\n", monthPrompt, badMonth, 1, " 14 2015\n"},
        // promise: file-offset-after-lone-sign
        // promise: lone-sign-is-bad
        FileInput{"AfterALoneSign", "3 14 +x\n", allPrompts, badYear, 1, "x\n"},
        // promise: file-offset-at-end
        FileInput{"AtTheEndAfterAnEarlyEnd", "3 14 \n\n", monthPrompt + dayPrompt + yearPrompt,
                  inputEnded("year"), 1, ""}),
    caseName<FileInput>);

// The offset is set before the date line is written: whoever reads the date
// line can read on in the file from there.
// promise: file-offset-after-year
TEST(InputTest, FileOffsetIsSetBeforeTheDateLine)
{
    harness::Setup setup{"3 14 2015 rest\n", Input::File, Output::Clogged};
    setup.room = allPrompts.size();
    harness::Session session(setup);
    ASSERT_TRUE(session.waitUntilWriting()) << "longdate never blocked writing the date line";
    EXPECT_EQ(session.inputOffset(), 9) << "just after the year's digits";
    expectOutcome(session.finish(), allPrompts + "March 14, 2015\n", "", 0);
}

// So a failed write leaves it there too.
// promise: file-offset-after-year
TEST(InputTest, FileOffsetIsSetWhenTheDateLineFails)
{
    harness::Setup setup{"3 14 2015 rest\n", Input::File, Output::FillsUp};
    setup.room = allPrompts.size();
    const harness::Outcome outcome = harness::run(setup);
    expectOutcome(outcome, allPrompts, "longdate: write error: File too large\n", 1);
    EXPECT_EQ(escaped(outcome.leftUnread), " rest\\n");
}

}  // namespace
