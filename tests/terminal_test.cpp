#include "expectations.hpp"
#include "harness.hpp"

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace expectations;
using harness::escaped;
using harness::Input;
using harness::onScreen;
using harness::Output;

// With a pseudo-terminal on one stream or on all three.

class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string missing = harness::terminalMissing();
        if (!missing.empty())
            GTEST_SKIP() << missing;
    }
};

// Keys typed, and what the screen shows next, the echo of the keys included.
struct Step {
    std::string keys;
    std::string shown;
};

// What the screen showed after the keys, against what was wanted.
::testing::AssertionResult screenDiffers(const harness::Session& session, const std::string& keys,
                                         const std::string& expected)
{
    return ::testing::AssertionFailure()
           << "after typing \"" << escaped(keys) << "\"\nscreen \"" << escaped(session.screen())
           << "\"\nwanted \"" << escaped(expected) << "\"";
}

// Types each step's keys once longdate waits in its read, so that their echo
// follows everything it has written, and waits for what the step shows.
// Fails at the first step whose screen differs.
::testing::AssertionResult playSteps(
    harness::Session& session, const std::vector<Step>& steps, std::string& expected,
    bool (harness::Session::*waitForScreen)(const std::string&) = &harness::Session::waitForScreen)
{
    for (const Step& step : steps) {
        if (!step.keys.empty()) {
            if (!session.waitUntilReading())
                return ::testing::AssertionFailure()
                       << "longdate never waited for input before \"" << escaped(step.keys)
                       << "\"\nscreen \"" << escaped(session.screen()) << "\"";
            session.type(step.keys);
        }
        expected += step.shown;
        if (!(session.*waitForScreen)(expected))
            return screenDiffers(session, step.keys, expected);
    }
    return ::testing::AssertionSuccess();
}

// Lets the run end, then checks that the screen has not grown since the last
// step, the exit status, and that the terminal is as the run found it.
harness::Outcome finishWithScreen(harness::Session& session, const std::string& expected,
                                  int exitStatus)
{
    harness::Outcome outcome = session.finish();
    EXPECT_FALSE(outcome.timedOut) << "longdate did not finish in time";
    EXPECT_EQ(escaped(outcome.screen), escaped(expected)) << "the screen has grown since";
    EXPECT_EQ(outcome.exitStatus, exitStatus);
    EXPECT_EQ(outcome.terminalChanges, "");
    return outcome;
}

// All three streams on the terminal.  Lines may be typed ahead, before
// longdate starts; their echo is then on the screen before the first prompt.
struct Dialogue {
    const char* name;
    std::string typedAhead;
    std::vector<Step> steps;
    int exitStatus;
    std::string left{};  // what the terminal still holds for the shell at the end
    // The terminal's open file left non-blocking; the check of the terminal
    // at the end sees that it still is.
    bool inputNonBlocking = false;
};

std::ostream& operator<<(std::ostream& os, const Dialogue& c)
{
    return os << c.name;
}

class DialogueTest : public TerminalTest, public ::testing::WithParamInterface<Dialogue> {};

TEST_P(DialogueTest, ShowsWhatIsExpectedAtEachStep)
{
    const Dialogue& c = GetParam();
    harness::Setup setup{"", Input::Terminal, Output::Terminal, Output::Terminal};
    setup.typedAhead = c.typedAhead;
    setup.inputNonBlocking = c.inputNonBlocking;
    harness::Session session(setup);
    std::string expected = onScreen(c.typedAhead);
    ASSERT_TRUE(playSteps(session, c.steps, expected));
    const harness::Outcome outcome = finishWithScreen(session, expected, c.exitStatus);
    EXPECT_EQ(escaped(outcome.leftOnTerminal), escaped(c.left)) << "what the shell would read";
}

const std::string date = "March 14, 2015\r\n";
// Longer than one read of the terminal takes, and shorter than a line it holds.
const std::string longBadLine = "13" + std::string(3000, 'x') + " 14 2015\n";
const std::string longYearLine = "2015 " + std::string(1500, 'x') + "\n";
// The longest line a terminal holds: 4095 characters and the Enter.
const std::string longestYearLine = "2015 " + std::string(4090, 'x') + "\n";

// The month's prompt, as many bad months as given, each answered and asked
// again, and then a good line.
std::vector<Step> badMonthsThenTheDate(int count)
{
    std::vector<Step> steps = {{"", monthPrompt}};
    for (int i = 0; i < count; ++i)
        steps.push_back({"13\n", "13\r\n" + onScreen(badMonth) + monthPrompt});
    steps.push_back({"3 14 2015\n", "3 14 2015\r\n" + dayPrompt + yearPrompt + date});
    return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, DialogueTest,
    ::testing::Values(
        // promise: prompt-shown-before-read
        // promise: prompts
        Dialogue{"ShowsEachPromptBeforeReading",
                 "",
                 {{"", monthPrompt},
                  {"3\n", "3\r\n" + dayPrompt},
                  {"14\n", "14\r\n" + yearPrompt},
                  {"2015\n", "2015\r\n" + date}},
                 0},
        // The rest of a bad line is thrown away, not taken as the day and year.
        // promise: no-line-end-after-echoed-enter
        // promise: prompt-shown-before-read
        // promise: terminal-bad-entry-asked-again
        // promise: terminal-every-bad-entry-answered
        Dialogue{"BadMonthIsAskedAgainUntilGood",
                 "",
                 {{"", monthPrompt},
                  {"13 14 2015\n", "13 14 2015\r\n" + onScreen(badMonth) + monthPrompt},
                  {"March\n", "March\r\n" + onScreen(badMonth) + monthPrompt},
                  {"3 14 2015\n", "3 14 2015\r\n" + dayPrompt + yearPrompt + date}},
                 0},
        // promise: message-starts-its-own-line
        Dialogue{"MessageAfterAPromptStartsItsOwnLine",
                 "",
                 {{"", monthPrompt},
                  {"1 2 x\n",
                   "1 2 x\r\n" + dayPrompt + yearPrompt + "\r\n" + onScreen(badYear) + yearPrompt},
                  {"2015\n", "2015\r\nJanuary 2, 2015\r\n"}},
                 0},
        // promise: example-at-a-terminal
        Dialogue{"BadMonthThenANumberALine",
                 "",
                 {{"", monthPrompt},
                  {"13\n", "13\r\n" + onScreen(badMonth) + monthPrompt},
                  {"3\n", "3\r\n" + dayPrompt},
                  {"14\n", "14\r\n" + yearPrompt},
                  {"2015\n", "2015\r\n" + date}},
                 0},
        // promise: lone-sign-is-bad
        Dialogue{"LoneSignAsEachNumberIsAskedAgain",
                 "",
                 {{"", monthPrompt},
                  {"-\n", "-\r\n" + onScreen(badMonth) + monthPrompt},
                  {"3 +\n", "3 +\r\n" + dayPrompt + "\r\n" + onScreen(badDay) + dayPrompt},
                  {"14 -\n", "14 -\r\n" + yearPrompt + "\r\n" + onScreen(badYear) + yearPrompt},
                  {"2015\n", "2015\r\n" + date}},
                 0},
        Dialogue{"BadEntryOnTheLineAfterAGoodOne",
                 "",
                 {{"", monthPrompt},
                  {"3\n", "3\r\n" + dayPrompt},
                  {"x\n", "x\r\n" + onScreen(badDay) + dayPrompt},
                  {"14 2015\n", "14 2015\r\n" + yearPrompt + date}},
                 0},
        Dialogue{"BlanksBeforeABadEntry",
                 "",
                 {{"", monthPrompt},
                  {"   x\n", "   x\r\n" + onScreen(badMonth) + monthPrompt},
                  {"  3 14 2015\n", "  3 14 2015\r\n" + dayPrompt + yearPrompt + date}},
                 0},
        // promise: terminal-bad-entry-asked-again
        Dialogue{"LongBadLineIsThrownAwayWhole",
                 "",
                 {{"", monthPrompt},
                  {longBadLine, onScreen(longBadLine + badMonth) + monthPrompt},
                  {"3 14 2015\n", "3 14 2015\r\n" + dayPrompt + yearPrompt + date}},
                 0},
        Dialogue{"TwoLongBadLinesInARowAreEachAskedAgain",
                 "",
                 {{"", monthPrompt},
                  {longBadLine, onScreen(longBadLine + badMonth) + monthPrompt},
                  {longBadLine, onScreen(longBadLine + badMonth) + monthPrompt},
                  {"3 14 2015\n", "3 14 2015\r\n" + dayPrompt + yearPrompt + date}},
                 0},
        // promise: number-running-into-text-is-bad
        Dialogue{"NumberRunningOnIsTheBadOne",
                 "",
                 {{"", monthPrompt},
                  {"12abc\n", "12abc\r\n" + onScreen(badMonth) + monthPrompt},
                  {"3 14.5 2015\n",
                   "3 14.5 2015\r\n" + dayPrompt + "\r\n" + onScreen(badDay) + dayPrompt},
                  {"14 2015\n", "14 2015\r\n" + yearPrompt + date}},
                 0},
        // Ctrl-D hands over a line without its Enter; the line typed next is
        // the answer to the question asked again.
        // promise: message-never-after-prompt-or-handed-over-text
        // promise: terminal-bad-entry-asked-again
        Dialogue{"BadEntryHandedOverByCtrlD",
                 "",
                 {{"", monthPrompt},
                  {"abc\x04", "abc\r\n" + onScreen(badMonth) + monthPrompt},
                  {"3\n", "3\r\n" + dayPrompt},
                  {"14x\x04", "14x\r\n" + onScreen(badDay) + dayPrompt},
                  {"14 2015\n", "14 2015\r\n" + yearPrompt + date}},
                 0},
        // After Ctrl-V the Enter is taken as the keyboard sends it, a carriage
        // return, echoed as "^M" over the "^" that Ctrl-V showed.  Handed over
        // by Ctrl-D, it ends no line, so longdate ends it.
        // promise: message-never-after-prompt-or-handed-over-text
        Dialogue{"CarriageReturnHandedOverByCtrlD",
                 "",
                 {{"", monthPrompt},
                  {"13\x16\r\x04", "13^\b^M\r\n" + onScreen(badMonth) + monthPrompt},
                  {"3 14 2015\n", "3 14 2015\r\n" + dayPrompt + yearPrompt + date}},
                 0},
        // promise: ctrl-d-ends
        // promise: message-starts-its-own-line
        Dialogue{"CtrlDAtTheFirstPrompt",
                 "",
                 {{"", monthPrompt}, {"\x04", "\r\n" + onScreen(inputEnded("month"))}},
                 1},
        // promise: message-never-after-prompt-or-handed-over-text
        Dialogue{"CtrlDAfterAPromptStartsTheMessageLine",
                 "",
                 {{"", monthPrompt},
                  {"3\n", "3\r\n" + dayPrompt},
                  {"\x04", "\r\n" + onScreen(inputEnded("day"))}},
                 1},
        // promise: ctrl-d-ends
        Dialogue{"CtrlDAfterEnter",
                 "",
                 {{"", monthPrompt}, {"\n", "\r\n"}, {"\x04", onScreen(inputEnded("month"))}},
                 1},
        Dialogue{"CtrlDAfterBlanks",
                 "",
                 {{"", monthPrompt},
                  {"   \x04", "   "},
                  {"\x04", "\r\n" + onScreen(inputEnded("month"))}},
                 1},
        // promise: ctrl-d-ends
        Dialogue{"CtrlDAtAQuestionAskedAgain",
                 "",
                 {{"", monthPrompt},
                  {"13\n", "13\r\n" + onScreen(badMonth) + monthPrompt},
                  {"\x04", "\r\n" + onScreen(inputEnded("month"))}},
                 1},
        // The day ends where the input does, and the year then finds nothing.
        Dialogue{"EndOfInputAfterAnAcceptedNumber",
                 "",
                 {{"", monthPrompt},
                  {"3 14\x04", "3 14" + dayPrompt},
                  {"\x04", yearPrompt + "\r\n" + onScreen(inputEnded("year"))}},
                 1},
        // promise: terminal-year-line-taken
        Dialogue{"RestOfALongYearLineIsTaken",
                 "",
                 {{"", monthPrompt},
                  {"3\n", "3\r\n" + dayPrompt},
                  {"14\n", "14\r\n" + yearPrompt},
                  {longYearLine, onScreen(longYearLine) + date}},
                 0},
        // promise: line-end-for-line-typed-ahead
        Dialogue{"LinesTypedAheadWereEchoedBeforeThePrompt",
                 "3\nabc\n14\n2015\n",
                 {{"", monthPrompt + dayPrompt + "\r\n" + onScreen(badDay) + dayPrompt + yearPrompt
                           + date}},
                 0},
        // promise: line-end-for-line-typed-ahead
        // promise: lines-typed-ahead-kept-after-bad-entry
        Dialogue{"BadEntryTypedAheadIsAnsweredOnce",
                 "13\n3\n14\n2015\n",
                 {{"", monthPrompt + "\r\n" + onScreen(badMonth) + monthPrompt + dayPrompt
                           + yearPrompt + date}},
                 0},
        Dialogue{"BlankLinesTypedAheadThenABadEntry",
                 "\n\n",
                 {{"", monthPrompt},
                  {"13\n", "13\r\n" + onScreen(badMonth) + monthPrompt},
                  {"3 14 2015\n", "3 14 2015\r\n" + dayPrompt + yearPrompt + date}},
                 0},
        // promise: lines-typed-ahead-wait
        // promise: terminal-year-line-taken
        Dialogue{"LinesAfterTheYearsAreLeftForTheShell",
                 "3\n14\n2015 and more\necho next\n",
                 {{"", allPrompts + date}},
                 0,
                 "echo next\n"},
        // At the day's prompt the rest of the first line, "   \n", is longer
        // than the line the terminal still holds, "x\n", whose echo came first.
        Dialogue{"BadEntryInTheRestOfALineTypedAhead",
                 "3   \nx\n",
                 {{"", monthPrompt + dayPrompt + "\r\n" + onScreen(badDay) + dayPrompt},
                  {"14 2015\n", "14 2015\r\n" + yearPrompt + date}},
                 0},
        // The blanks after the month are the rest of a line typed at its
        // prompt, not a line typed ahead of the day's.
        // promise: blanks-after-number-not-typed-ahead
        Dialogue{"BlanksLeftAfterANumberAreNoLineTypedAhead",
                 "",
                 {{"", monthPrompt},
                  {"3   \n", "3   \r\n" + dayPrompt},
                  {"x\n", "x\r\n" + onScreen(badDay) + dayPrompt},
                  {"14 2015\n", "14 2015\r\n" + yearPrompt + date}},
                 0},
        Dialogue{"BadEntryOnTheSecondLineTypedAhead",
                 "3\n14 x\n",
                 {{"", allPrompts + "\r\n" + onScreen(badYear) + yearPrompt},
                  {"2015\n", "2015\r\n" + date}},
                 0},
        Dialogue{"BadLineTypedAfterALineTypedAhead",
                 "3\n",
                 {{"", monthPrompt + dayPrompt},
                  {"x\n", "x\r\n" + onScreen(badDay) + dayPrompt},
                  {"14 2015\n", "14 2015\r\n" + yearPrompt + date}},
                 0},
        // promise: ctrl-d-elsewhere-loses-nothing
        Dialogue{"BadLineAfterARefusedCtrlDLine",
                 "",
                 {{"", monthPrompt},
                  {"abc\x04", "abc\r\n" + onScreen(badMonth) + monthPrompt},
                  {"x\n", "x\r\n" + onScreen(badMonth) + monthPrompt},
                  {"3 14 2015\n", "3 14 2015\r\n" + dayPrompt + yearPrompt + date}},
                 0},
        // promise: ctrl-d-ends
        Dialogue{"CtrlDTwiceAfterABadEntry",
                 "",
                 {{"", monthPrompt},
                  {"abc\x04\x04", "abc\r\n" + onScreen(badMonth) + monthPrompt + "\r\n"
                                      + onScreen(inputEnded("month"))}},
                 1},
        // A line that Ctrl-D handed over ends there: the lines behind it are whole.
        // promise: ctrl-d-elsewhere-loses-nothing
        // promise: lines-typed-ahead-kept-after-bad-entry
        Dialogue{"LinesTypedAheadBehindARefusedCtrlDLine",
                 "abc\x04"
                 "3\n14\n2015\n",
                 {{"", monthPrompt + "\r\n" + onScreen(badMonth) + allPrompts + date}},
                 0},
        // promise: ctrl-d-elsewhere-loses-nothing
        Dialogue{"LinesTypedAheadBehindBlanksAndCtrlD",
                 "   \x04"
                 "3\n14\n2015\n",
                 {{"", allPrompts + date}},
                 0},
        // promise: lines-typed-ahead-wait
        Dialogue{"YearsLineHandedOverByCtrlDLeavesTheLinesBehind",
                 "3 14 2015 x\x04"
                 "echo hi\n",
                 {{"", allPrompts + date}},
                 0,
                 "echo hi\n"},
        // The year's digits cannot end at the Ctrl-D: the line after is the year's.
        // promise: digits-up-to-ctrl-d-go-on
        Dialogue{"YearsDigitsUpToCtrlDTakeTheNextLine",
                 "3 14 2015\x04"
                 "echo hi\n",
                 {{"", allPrompts + date}},
                 0},
        // promise: no-wait-after-year
        Dialogue{
            "YearsLineHandedOverByCtrlD",
            "",
            {{"", monthPrompt}, {"3 14 2015 x\x04", "3 14 2015 x" + dayPrompt + yearPrompt + date}},
            0},
        // promise: digits-up-to-ctrl-d-go-on
        Dialogue{"YearsDigitsUpToCtrlDWaitForTheNextHandover",
                 "",
                 {{"", monthPrompt},
                  {"3 14 2015\x04", "3 14 2015" + dayPrompt + yearPrompt},
                  {"\x04", date}},
                 0},
        // promise: digits-up-to-ctrl-d-go-on
        Dialogue{"CtrlDInsideANumberGivesOneNumber",
                 "",
                 {{"", monthPrompt},
                  {"13\x04", "13"},
                  {"3\n", "3\r\n" + onScreen(badMonth) + monthPrompt},
                  {"3 14 2015\n", "3 14 2015\r\n" + dayPrompt + yearPrompt + date}},
                 0},
        // promise: digits-up-to-ctrl-d-go-on
        Dialogue{"SignUpToCtrlDGoesOnInTheNextHandover",
                 "",
                 {{"", monthPrompt},
                  {"3 -\x04", "3 -" + dayPrompt},
                  {"14 2015\n", "14 2015\r\n" + yearPrompt + "March -14, 2015\r\n"}},
                 0},
        // promise: digits-up-to-ctrl-d-go-on
        Dialogue{"DigitsUpToCtrlDGoOnInTheNextHandover",
                 "",
                 {{"", monthPrompt},
                  {"3\n", "3\r\n" + dayPrompt},
                  {"1\x04", "1"},
                  {"4 2015\n", "4 2015\r\n" + yearPrompt + date}},
                 0},
        // promise: non-blocking-flags-kept
        // promise: non-blocking-input-waited-on
        Dialogue{"TerminalLeftNonBlockingIsWaitedOn",
                 "",
                 {{"", monthPrompt},
                  {"13\n", "13\r\n" + onScreen(badMonth) + monthPrompt},
                  {"3\n", "3\r\n" + dayPrompt},
                  {"14 2015\n", "14 2015\r\n" + yearPrompt + date}},
                 0,
                 "",
                 true},
        // Well past any small limit of questions asked again.
        // promise: terminal-bad-entry-asked-again
        // promise: terminal-every-bad-entry-answered
        Dialogue{"TwentyBadEntriesInARowAreEachAnswered", "", badMonthsThenTheDate(20), 0},
        // The month's digits run up to the first Ctrl-D and end at the
        // second, the end of the input, which stays the end at the question
        // asked again.
        // promise: ctrl-d-ends
        // promise: digits-up-to-ctrl-d-go-on
        Dialogue{"DigitsThenCtrlDTwice",
                 "",
                 {{"", monthPrompt},
                  {"13\x04\x04", "13\r\n" + onScreen(badMonth) + monthPrompt + "\r\n"
                                     + onScreen(inputEnded("month"))}},
                 1},
        // promise: terminal-year-line-taken
        Dialogue{"RestOfTheLongestYearLineIsTaken",
                 "3\n14\n",
                 {{"", allPrompts}, {longestYearLine, onScreen(longestYearLine) + date}},
                 0}),
    caseName<Dialogue>);

// Typed at the terminal, with standard error elsewhere: a message leaves no
// blank line on the screen.
// promise: terminal-every-bad-entry-answered
TEST_F(TerminalTest, MessageToAPipeLeavesNoBlankLine)
{
    harness::Session session({"", Input::Terminal, Output::Terminal, Output::Captured});
    std::string expected;
    ASSERT_TRUE(playSteps(session,
                          {{"", monthPrompt},
                           {"13\n", "13\r\n" + monthPrompt},
                           {"3 14 2015\n", "3 14 2015\r\n" + dayPrompt + yearPrompt + date}},
                          expected));
    const harness::Outcome outcome = finishWithScreen(session, expected, 0);
    EXPECT_EQ(escaped(outcome.err), escaped(badMonth));
}

// A message that cannot be written ends nothing: the question is asked again.
// promise: unwritten-message-changes-nothing
TEST_F(TerminalTest, ClosedStandardErrorEndsNothing)
{
    harness::Session session({"", Input::Terminal, Output::Terminal, Output::Closed});
    std::string expected;
    ASSERT_TRUE(playSteps(session,
                          {{"", monthPrompt},
                           {"13\n", "13\r\n" + monthPrompt},
                           {"3 14 2015\n", "3 14 2015\r\n" + dayPrompt + yearPrompt + date}},
                          expected));
    finishWithScreen(session, expected, 0);
}

// With no file left to open, the dialogue and its messages go on all the
// same.  A first message comes before the limit is lowered: UBSan looks up
// the types it checks as each is first used, in files it then cannot open.
// promise: no-files-opened
TEST_F(TerminalTest, NoFileCanBeOpened)
{
    harness::Setup setup{"", Input::Terminal, Output::Terminal, Output::Terminal};
    setup.openFilesLimited = true;
    harness::Session session(setup);
    std::string expected;
    ASSERT_TRUE(playSteps(
        session, {{"", monthPrompt}, {"13\n", "13\r\n" + onScreen(badMonth) + monthPrompt}},
        expected));
    ASSERT_TRUE(session.waitUntilReading()) << "longdate never waited for input";
    session.limitOpenFiles(0);
    ASSERT_TRUE(playSteps(session,
                          {{"x\n", "x\r\n" + onScreen(badMonth) + monthPrompt},
                           {"3 14 2015\n", "3 14 2015\r\n" + dayPrompt + yearPrompt + date}},
                          expected));
    finishWithScreen(session, expected, 0);
}

// promise: killed-by-signal
TEST_F(TerminalTest, CtrlCEndsItBySigint)
{
    harness::Session session({"", Input::Terminal, Output::Terminal, Output::Terminal});
    ASSERT_TRUE(session.waitForScreen(monthPrompt)) << escaped(session.screen());
    ASSERT_TRUE(session.waitUntilReading()) << "longdate never waited for input";
    session.type("\x03");
    const harness::Outcome outcome = session.finish();
    ASSERT_FALSE(outcome.timedOut) << "screen \"" << escaped(outcome.screen) << "\"";
    EXPECT_EQ(outcome.signal, SIGINT);
    EXPECT_EQ(outcome.terminalChanges, "");
}

// Ctrl-Z stops longdate in its read, and its shell takes the terminal back;
// each fg gives it back and continues it, and the same read goes on.
// promise: stopped-read-tried-again
TEST_F(TerminalTest, CtrlZStopsItAndFgGoesOnWithTheRead)
{
    harness::Session session({"", Input::Terminal, Output::Terminal, Output::Terminal});
    std::string expected;
    ASSERT_TRUE(playSteps(session, {{"", monthPrompt}}, expected));
    for (int stop = 1; stop <= 3; ++stop) {
        ASSERT_TRUE(playSteps(session, {{"\x1a", "^Z"}}, expected)) << "stop " << stop;
        ASSERT_TRUE(session.waitUntilStopped()) << "Ctrl-Z did not stop longdate, stop " << stop;
        ASSERT_TRUE(session.waitUntilInTheBackground()) << "the shell did not take the terminal";
        ASSERT_TRUE(session.bringToForeground()) << "fg did not give it back, stop " << stop;
    }
    ASSERT_TRUE(playSteps(
        session, {{"3 14 2015\n", "3 14 2015\r\n" + dayPrompt + yearPrompt + date}}, expected));
    finishWithScreen(session, expected, 0);
}

// Only standard error at a terminal: nothing is typed or shown there, so
// the run stops at the first bad entry, standard output gets the prompt
// alone, and the terminal the message alone.
// promise: file-output-only-prompts-and-date
// promise: pipe-or-file-stops-at-first-failure
TEST_F(TerminalTest, OnlyStandardErrorAtATerminal)
{
    const harness::Outcome outcome =
        harness::run({"13 1 2000\n", Input::Pipe, Output::Captured, Output::Terminal});
    ASSERT_FALSE(outcome.timedOut) << "screen \"" << escaped(outcome.screen) << "\"";
    EXPECT_EQ(escaped(outcome.out), escaped(monthPrompt));
    EXPECT_EQ(escaped(outcome.screen), escaped(onScreen(badMonth)));
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.terminalChanges, "");
}

// Started as `longdate &` is, with SIGTTIN at its default action: its read
// stops it, and brought to the foreground it reads on.
// promise: background-read-stops
TEST_F(TerminalTest, ReadInTheBackgroundStopsItUntilTheForeground)
{
    harness::Setup setup{"", Input::Terminal, Output::Terminal, Output::Terminal};
    setup.job = harness::Job::StartedInBackground;
    harness::Session session(setup);
    std::string expected = monthPrompt;
    ASSERT_TRUE(session.waitForScreen(expected)) << escaped(session.screen());
    ASSERT_TRUE(session.waitUntilStopped()) << "its read did not stop longdate";
    ASSERT_TRUE(session.bringToForeground()) << "the foreground did not change";
    ASSERT_TRUE(playSteps(
        session, {{"3 14 2015\n", "3 14 2015\r\n" + dayPrompt + yearPrompt + date}}, expected));
    finishWithScreen(session, expected, 0);
}

// A line typed ahead was echoed before the prompt, so a message about it
// needs the prompt's line ended first, wherever the message goes.
// promise: line-end-for-line-typed-ahead
TEST_F(TerminalTest, MessageToAPipeAboutALineTypedAheadEndsThePromptLine)
{
    harness::Setup setup{"", Input::Terminal, Output::Terminal, Output::Captured};
    setup.typedAhead = "13\n3 14 2015\n";
    harness::Session session(setup);
    std::string expected = onScreen(setup.typedAhead);
    ASSERT_TRUE(playSteps(session, {{"", monthPrompt + "\r\n" + allPrompts + date}}, expected));
    const harness::Outcome outcome = finishWithScreen(session, expected, 0);
    EXPECT_EQ(escaped(outcome.err), escaped(badMonth));
}

// The same terminal on both streams, reached through /dev/tty for one, or
// not the controlling terminal: the echo of a line typed at the prompt has
// ended the prompt's line.  In a PID namespace of its own, longdate cannot
// see the terminal's foreground process group, which lies outside it.
struct SameTerminal {
    const char* name;
    Input in;
    Output out;
    harness::Controlling controlling;
    bool ownPidNamespace = false;
};

std::ostream& operator<<(std::ostream& os, const SameTerminal& c)
{
    return os << c.name;
}

class SameTerminalTest : public TerminalTest, public ::testing::WithParamInterface<SameTerminal> {};

// promise: no-line-end-after-echoed-enter
// promise: same-terminal-through-dev-tty
TEST_P(SameTerminalTest, MessageAfterALineTypedAtThePromptLeavesNoBlankLine)
{
    const SameTerminal& c = GetParam();
    if (c.ownPidNamespace) {
        const std::string missing = harness::pidNamespaceMissing();
        if (!missing.empty())
            GTEST_SKIP() << missing;
    }
    harness::Setup setup{"", c.in, c.out, Output::Terminal};
    setup.controlling = c.controlling;
    setup.ownPidNamespace = c.ownPidNamespace;
    harness::Session session(setup);
    std::string expected;
    ASSERT_TRUE(playSteps(session,
                          {{"", monthPrompt},
                           {"13\n", "13\r\n" + onScreen(badMonth) + monthPrompt},
                           {"3 14 2015\n", "3 14 2015\r\n" + dayPrompt + yearPrompt + date}},
                          expected));
    finishWithScreen(session, expected, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, SameTerminalTest,
    ::testing::Values(SameTerminal{"InputThroughDevTty", Input::ControllingTerminal,
                                   Output::Terminal, harness::Controlling::First},
                      SameTerminal{"OutputThroughDevTty", Input::Terminal,
                                   Output::ControllingTerminal, harness::Controlling::First},
                      SameTerminal{"NotTheControllingTerminal", Input::Terminal, Output::Terminal,
                                   harness::Controlling::None},
                      SameTerminal{"InputThroughDevTtyInAPidNamespace", Input::ControllingTerminal,
                                   Output::Terminal, harness::Controlling::First, true}),
    caseName<SameTerminal>);

// With the echo off, what is typed does not show, but under ECHONL in line
// mode its Enter does: a message follows the prompt's line ended once, by the
// terminal's echo or else by longdate.
struct EchoOff {
    const char* name;
    bool echoEnter;
    bool lineMode;
    const char* enterShown;  // what the terminal shows of an Enter typed
};

std::ostream& operator<<(std::ostream& os, const EchoOff& c)
{
    return os << c.name;
}

class EchoOffTest : public TerminalTest, public ::testing::WithParamInterface<EchoOff> {};

TEST_P(EchoOffTest, AMessageStartsALineOfItsOwn)
{
    const EchoOff& c = GetParam();
    harness::Setup setup{"", Input::Terminal, Output::Terminal, Output::Terminal};
    setup.echo = false;
    setup.echoEnter = c.echoEnter;
    setup.lineMode = c.lineMode;
    harness::Session session(setup);
    std::string expected;
    ASSERT_TRUE(playSteps(session,
                          {{"", monthPrompt},
                           {"13\n", "\r\n" + onScreen(badMonth) + monthPrompt},
                           {"3 14 2015\n", c.enterShown + dayPrompt + yearPrompt + date}},
                          expected));
    finishWithScreen(session, expected, 0);
}

INSTANTIATE_TEST_SUITE_P(Terminal, EchoOffTest,
                         ::testing::Values(EchoOff{"NothingEchoed", false, true, ""},
                                           // promise: no-line-end-after-echoed-enter
                                           EchoOff{"EnterEchoed", true, true, "\r\n"},
                                           // ECHONL works only in line mode.
                                           // promise: no-line-end-after-echoed-enter
                                           EchoOff{"NothingEchoedOutsideLineMode", true, false,
                                                   ""}),
                         caseName<EchoOff>);

// Types keys while longdate is stopped in its read, so that the one read it
// makes on going on takes them all, as when they are pasted, and waits for
// their echo, which the terminal gives meanwhile.
::testing::AssertionResult typeWhileStopped(harness::Session& session, const std::string& keys,
                                            std::string& expected, const std::string& echo)
{
    if (!session.waitUntilReading())
        return ::testing::AssertionFailure() << "longdate never waited for input";
    if (!session.stop())
        return ::testing::AssertionFailure() << "longdate did not stop";
    session.type(keys);
    expected += echo;
    const bool echoed = session.waitForScreen(expected);
    session.resume();
    return echoed ? ::testing::AssertionSuccess() : screenDiffers(session, keys, expected);
}

// The output stopped by Ctrl-S holds the day's prompt, and the line typed
// meanwhile is typed ahead of it, in line mode and outside it, where the
// terminal shows Ctrl-J as "^J".  longdate is stopped while its write waits,
// so that it writes the prompt after Ctrl-Q has let the held echo out.
struct OutputStopped {
    const char* name;
    bool lineMode;
    std::string enterShown;
};

std::ostream& operator<<(std::ostream& os, const OutputStopped& c)
{
    return os << c.name;
}

class OutputStoppedTest : public TerminalTest,
                          public ::testing::WithParamInterface<OutputStopped> {};

// promise: line-typed-while-output-stopped-is-typed-ahead
TEST_P(OutputStoppedTest, LineTypedMeanwhileIsTypedAhead)
{
    const OutputStopped& c = GetParam();
    harness::Setup setup{"", Input::Terminal, Output::Terminal, Output::Terminal};
    setup.lineMode = c.lineMode;
    harness::Session session(setup);
    std::string expected = monthPrompt;
    ASSERT_TRUE(session.waitForScreen(expected)) << escaped(session.screen());
    ASSERT_TRUE(session.waitUntilReading()) << "longdate never waited for input";
    session.type("\x13"
                 "3\n");
    ASSERT_TRUE(session.waitUntilWriting()) << "the day's prompt never waited on the output";
    session.type("x\n");
    ASSERT_TRUE(session.stop()) << "longdate did not stop";
    session.type("\x11");
    expected += "3" + c.enterShown + "x" + c.enterShown;
    ASSERT_TRUE(session.waitForScreen(expected)) << escaped(session.screen());
    session.resume();
    expected += dayPrompt + "\r\n" + onScreen(badDay) + dayPrompt;
    ASSERT_TRUE(session.waitForScreen(expected)) << escaped(session.screen());
    ASSERT_TRUE(typeWhileStopped(session, "14 2015\n", expected, "14 2015" + c.enterShown));
    expected += yearPrompt + date;
    ASSERT_TRUE(session.waitForScreen(expected)) << escaped(session.screen());
    finishWithScreen(session, expected, 0);
}

INSTANTIATE_TEST_SUITE_P(Terminal, OutputStoppedTest,
                         ::testing::Values(OutputStopped{"LineMode", true, "\r\n"},
                                           OutputStopped{"OutsideLineMode", false, "^J"}),
                         caseName<OutputStopped>);

// Typed while longdate waits at the month's prompt, the line after the
// month's is typed ahead of the day's prompt: its echo came first.
// promise: line-end-for-line-typed-ahead
TEST_F(TerminalTest, MessageAboutALineTypedAheadOfALaterPrompt)
{
    harness::Session session({"", Input::Terminal, Output::Terminal, Output::Terminal});
    std::string expected = monthPrompt;
    ASSERT_TRUE(session.waitForScreen(expected)) << escaped(session.screen());
    ASSERT_TRUE(typeWhileStopped(session, "3\nx\n", expected, "3\r\nx\r\n"));
    expected += dayPrompt + "\r\n" + onScreen(badDay) + dayPrompt;
    ASSERT_TRUE(session.waitForScreen(expected)) << escaped(session.screen());
    ASSERT_TRUE(playSteps(session, {{"14 2015\n", "14 2015\r\n" + yearPrompt + date}}, expected));
    finishWithScreen(session, expected, 0);
}

// Outside line mode, with the echo on (stty -icanon), the terminal echoes an
// Enter, the carriage return that a keyboard sends, as a line end: a
// message just after it needs no line end of longdate's, but one after text
// echoed behind the Enter does.
struct EchoOutsideLineMode {
    const char* name;
    const char* keys;
    const char* echo;
    const char* lineEnd;  // what longdate writes between the echo and the message
};

std::ostream& operator<<(std::ostream& os, const EchoOutsideLineMode& c)
{
    return os << c.name;
}

class EchoOutsideLineModeTest : public TerminalTest,
                                public ::testing::WithParamInterface<EchoOutsideLineMode> {};

TEST_P(EchoOutsideLineModeTest, AMessageStartsALineOfItsOwn)
{
    const EchoOutsideLineMode& c = GetParam();
    harness::Setup setup{"", Input::Terminal, Output::Terminal, Output::Terminal};
    setup.lineMode = false;
    harness::Session session(setup);
    std::string expected = monthPrompt;
    ASSERT_TRUE(session.waitForScreen(expected)) << escaped(session.screen());
    ASSERT_TRUE(typeWhileStopped(session, c.keys, expected, c.echo));
    expected += c.lineEnd + onScreen(badMonth) + monthPrompt;
    ASSERT_TRUE(session.waitForScreen(expected)) << escaped(session.screen());
    ASSERT_TRUE(typeWhileStopped(session, "3 14 2015\r", expected, "3 14 2015\r\n"));
    expected += dayPrompt + yearPrompt + date;
    ASSERT_TRUE(session.waitForScreen(expected)) << escaped(session.screen());
    finishWithScreen(session, expected, 0);
}

INSTANTIATE_TEST_SUITE_P(Terminal, EchoOutsideLineModeTest,
                         ::testing::Values(
                             // promise: outside-line-mode-echoed-enter
                             EchoOutsideLineMode{"EnterTyped", "13\r", "13\r\n", ""},
                             // Pasted: the Enter is not the last byte read.
                             // promise: outside-line-mode-bad-entry-throws-away-the-read
                             EchoOutsideLineMode{"TextPastedAfterTheEnter", "13\rab", "13\r\nab",
                                                 "\r\n"},
                             // Shown as "^J", but an Enter all the same.
                             // promise: outside-line-mode-echoed-enter
                             EchoOutsideLineMode{"CtrlJTyped", "13\n", "13^J", ""},
                             // An ordinary character, and so a bad entry.
                             // promise: outside-line-mode-ctrl-d-is-a-character
                             EchoOutsideLineMode{"CtrlDIsACharacter", "\x04", "^D", "\r\n"}),
                         caseName<EchoOutsideLineMode>);

// A line typed ahead with the echo off never showed: a message about it needs
// the prompt's line ended all the same.
// promise: line-end-for-line-typed-ahead
TEST_F(TerminalTest, LineTypedAheadWithTheEchoOffGetsALineEnd)
{
    harness::Setup setup{"", Input::Terminal, Output::Terminal, Output::Terminal};
    setup.echo = false;
    setup.typedAhead = "13\n3 14 2015\n";
    harness::Session session(setup);
    std::string expected;
    ASSERT_TRUE(playSteps(
        session, {{"", monthPrompt + "\r\n" + onScreen(badMonth) + allPrompts + date}}, expected));
    finishWithScreen(session, expected, 0);
}

// Outside line mode, a read with MIN 0 returns at once, with nothing if
// nothing was typed: that is the end of the input.
// promise: outside-line-mode-empty-read-ends-input
TEST_F(TerminalTest, EmptyReadOutsideLineModeEndsTheInput)
{
    harness::Setup setup{"", Input::Terminal, Output::Terminal, Output::Terminal};
    setup.lineMode = false;
    setup.readsReturnAtOnce = true;
    const harness::Outcome outcome = harness::run(setup);
    ASSERT_FALSE(outcome.timedOut) << "screen \"" << escaped(outcome.screen) << "\"";
    EXPECT_EQ(escaped(outcome.screen),
              escaped(monthPrompt + "\r\n" + onScreen(inputEnded("month"))));
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.terminalChanges, "");
}

// Outside line mode the year's read takes all that was typed by then, the
// lines after the year's too: none is left for the shell.
// promise: outside-line-mode-year-read-taken
TEST_F(TerminalTest, LinesInTheYearsReadOutsideLineModeAreTaken)
{
    harness::Setup setup{"", Input::Terminal, Output::Terminal, Output::Terminal};
    setup.lineMode = false;
    harness::Session session(setup);
    std::string expected = monthPrompt;
    ASSERT_TRUE(session.waitForScreen(expected)) << escaped(session.screen());
    ASSERT_TRUE(
        typeWhileStopped(session, "3 14 2015\recho hi\r", expected, "3 14 2015\r\necho hi\r\n"));
    expected += dayPrompt + yearPrompt + date;
    ASSERT_TRUE(session.waitForScreen(expected)) << escaped(session.screen());
    const harness::Outcome outcome = finishWithScreen(session, expected, 0);
    EXPECT_EQ(escaped(outcome.leftOnTerminal), "") << "what the shell would read";
}

// Started in the background, longdate found the echo off, as a shell's line
// editor leaves it; brought to the foreground, the echo is on again.
// promise: echo-asked-when-due
TEST_F(TerminalTest, EchoIsAskedWhenAMessageIsDue)
{
    harness::Setup setup{"", Input::Terminal, Output::Terminal, Output::Terminal};
    setup.echo = false;
    harness::Session session(setup);
    ASSERT_TRUE(session.waitForScreen(monthPrompt)) << escaped(session.screen());
    ASSERT_TRUE(session.waitUntilReading());
    session.setEcho(true);
    std::string expected = monthPrompt;
    ASSERT_TRUE(playSteps(session,
                          {{"13\n", "13\r\n" + onScreen(badMonth) + monthPrompt},
                           {"3 14 2015\n", "3 14 2015\r\n" + dayPrompt + yearPrompt + date}},
                          expected));
    finishWithScreen(session, expected, 0);
}

// The echo is asked again for each message: off for the first, on for the next.
// promise: echo-asked-when-due
TEST_F(TerminalTest, EchoTurnedOnBetweenTwoMessages)
{
    harness::Setup setup{"", Input::Terminal, Output::Terminal, Output::Terminal};
    setup.echo = false;
    harness::Session session(setup);
    std::string expected;
    ASSERT_TRUE(playSteps(session,
                          {{"", monthPrompt}, {"13\n", "\r\n" + onScreen(badMonth) + monthPrompt}},
                          expected));
    ASSERT_TRUE(session.waitUntilReading());
    session.setEcho(true);
    ASSERT_TRUE(playSteps(session,
                          {{"x\n", "x\r\n" + onScreen(badMonth) + monthPrompt},
                           {"3 14 2015\n", "3 14 2015\r\n" + dayPrompt + yearPrompt + date}},
                          expected));
    finishWithScreen(session, expected, 0);
}

// promise: terminal-year-line-taken
TEST_F(TerminalTest, LongestYearLineIsTakenWithTheEchoOff)
{
    harness::Setup setup{"", Input::Terminal, Output::Terminal, Output::Terminal};
    setup.echo = false;
    harness::Session session(setup);
    std::string expected;
    ASSERT_TRUE(playSteps(
        session, {{"", monthPrompt}, {"3 14\n", dayPrompt + yearPrompt}, {longestYearLine, date}},
        expected));
    const harness::Outcome outcome = finishWithScreen(session, expected, 0);
    EXPECT_EQ(escaped(outcome.leftOnTerminal), "") << "what the shell would read";
}

// promise: terminal-year-line-taken
TEST_F(TerminalTest, LongestYearLineIsTakenWithOutputToAPipe)
{
    harness::Session session({"", Input::Terminal, Output::Captured, Output::Captured});
    ASSERT_TRUE(session.waitUntilReading());
    session.type("3 14\n");
    ASSERT_TRUE(session.waitForOutput(allPrompts)) << escaped(session.output());
    ASSERT_TRUE(session.waitUntilReading());
    session.type(longestYearLine);
    const harness::Outcome outcome = session.finish();
    expectOutcome(outcome, allPrompts + "March 14, 2015\n", "", 0);
    EXPECT_EQ(escaped(outcome.leftOnTerminal), "") << "what the shell would read";
    EXPECT_EQ(outcome.terminalChanges, "");
}

// Typed at one terminal, shown on another: nothing typed is echoed where the
// prompts are, so every message needs the prompt's line ended first, which
// ever of the two, if either, is the controlling terminal, and wherever the
// message goes.
struct OtherTerminal {
    const char* name;
    harness::Controlling controlling;
    Output err;  // the second terminal, with the prompts, or the first
};

std::ostream& operator<<(std::ostream& os, const OtherTerminal& c)
{
    return os << c.name;
}

class OtherTerminalTest : public TerminalTest,
                          public ::testing::WithParamInterface<OtherTerminal> {};

// promise: line-end-on-other-terminal
TEST_P(OtherTerminalTest, OutputOnAnotherTerminalEndsThePromptLine)
{
    const OtherTerminal& c = GetParam();
    harness::Setup setup{"", Input::Terminal, Output::SecondTerminal, c.err};
    setup.controlling = c.controlling;
    harness::Session session(setup);
    const std::string messageWithThePrompts =
        c.err == Output::SecondTerminal ? onScreen(badMonth) : "";
    const std::string messageWithTheEcho = c.err == Output::Terminal ? onScreen(badMonth) : "";
    std::string expected;
    ASSERT_TRUE(playSteps(session,
                          {{"", monthPrompt},
                           {"13\n", "\r\n" + messageWithThePrompts + monthPrompt},
                           {"3 14 2015\n", dayPrompt + yearPrompt + date}},
                          expected, &harness::Session::waitForSecondScreen));
    const harness::Outcome outcome = session.finish();
    EXPECT_EQ(escaped(outcome.secondScreen), escaped(expected));
    EXPECT_EQ(escaped(outcome.screen),
              escaped(onScreen("13\n") + messageWithTheEcho + onScreen("3 14 2015\n")));
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.terminalChanges, "");
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, OtherTerminalTest,
    ::testing::Values(
        OtherTerminal{"InputsControlling", harness::Controlling::First, Output::SecondTerminal},
        OtherTerminal{"OutputsControlling", harness::Controlling::Second, Output::SecondTerminal},
        OtherTerminal{"NeitherControlling", harness::Controlling::None, Output::SecondTerminal},
        OtherTerminal{"MessageToTheInputsTerminal", harness::Controlling::First, Output::Terminal}),
    caseName<OtherTerminal>);

// The line end before a message cannot be written: that is said first, then
// the message, and the run ends there.
// promise: failed-line-end-write-error-first
TEST_F(TerminalTest, FailedLineEndBeforeAMessageEndsTheRun)
{
    harness::Setup setup{"", Input::Terminal, Output::SecondTerminal, Output::Captured};
    setup.ignoredSignals = {SIGHUP};
    harness::Session session(setup);
    ASSERT_TRUE(session.waitForSecondScreen(monthPrompt));
    ASSERT_TRUE(session.waitUntilReading());
    session.hangUpSecond();
    session.type("13\n");
    const harness::Outcome outcome = session.finish();
    expectOutcome(outcome, "", "longdate: write error: Input/output error\n" + badMonth, 1);
    EXPECT_EQ(outcome.terminalChanges, "");
}

// promise: background-read-error-where-sigttin-ignored
// promise: read-error-message
// promise: terminal-read-error-ends
TEST_F(TerminalTest, ReadInTheBackgroundIsAReadError)
{
    harness::Setup setup{"", Input::Terminal, Output::Terminal, Output::Terminal};
    setup.job = harness::Job::Background;
    const harness::Outcome outcome = harness::run(setup);
    ASSERT_FALSE(outcome.timedOut) << "screen \"" << escaped(outcome.screen) << "\"";
    EXPECT_EQ(escaped(outcome.screen),
              escaped(monthPrompt + "\r\nlongdate: read error: Input/output error\r\n"));
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.terminalChanges, "");
}

// Stopped in a read and continued in the background, where SIGTTIN is
// ignored: the read fails.  Its message stands on the line that an echoed
// Enter typed at the prompt began, and after a line end of longdate's where
// the Enter came before the prompt.  In the background the terminal is still
// the controlling one, also as /dev/tty.
struct Background {
    const char* name;
    Input in;
    std::vector<Step> steps;
    const char* lineEnd;  // what longdate writes before the message
};

std::ostream& operator<<(std::ostream& os, const Background& c)
{
    return os << c.name;
}

class BackgroundTest : public TerminalTest, public ::testing::WithParamInterface<Background> {};

// promise: background-read-error-where-sigttin-ignored
// promise: terminal-read-error-ends
TEST_P(BackgroundTest, ReadFailingStartsALineOfItsOwn)
{
    const Background& c = GetParam();
    harness::Setup setup{"", c.in, Output::Terminal, Output::Terminal};
    setup.job = harness::Job::SentToBackground;
    harness::Session session(setup);
    std::string expected;
    ASSERT_TRUE(playSteps(session, c.steps, expected));
    ASSERT_TRUE(session.waitUntilReading()) << "longdate never waited for input";
    ASSERT_TRUE(session.stop()) << "longdate did not stop";
    ASSERT_TRUE(session.sendToBackground()) << "the foreground did not change";
    session.resume();
    expected += c.lineEnd + onScreen("longdate: read error: Input/output error\n");
    EXPECT_TRUE(session.waitForScreen(expected))
        << "screen \"" << escaped(session.screen()) << "\"";
    finishWithScreen(session, expected, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, BackgroundTest,
    ::testing::Values(Background{"Typed", Input::Terminal, {{"", monthPrompt}, {"\n", "\r\n"}}, ""},
                      Background{"TypedThroughDevTty",
                                 Input::ControllingTerminal,
                                 {{"", monthPrompt}, {"\n", "\r\n"}},
                                 ""},
                      // promise: message-never-after-prompt-or-handed-over-text
                      Background{"AtTheDayAfterTheMonthsEnter",
                                 Input::Terminal,
                                 {{"", monthPrompt}, {"3\n", "3\r\n" + dayPrompt}},
                                 "\r\n"}),
    caseName<Background>);

// Standard input not typed at the terminal that shows standard output: nothing
// is echoed there, so a message always needs the prompt's line ended first,
// and the run stops at the first bad entry.
struct NotTyped {
    const char* name;
    Input in;
    const char* input;
    Output err;
    std::string screen;
    std::string errors;  // what a pipe on standard error gets
    int exitStatus;
};

std::ostream& operator<<(std::ostream& os, const NotTyped& c)
{
    return os << c.name;
}

class NotTypedTest : public TerminalTest, public ::testing::WithParamInterface<NotTyped> {};

// promise: line-end-on-other-terminal
// promise: message-starts-its-own-line
// promise: pipe-or-file-stops-at-first-failure
TEST_P(NotTypedTest, EndsThePromptLineOnStandardOutput)
{
    const NotTyped& c = GetParam();
    const harness::Outcome outcome = harness::run({c.input, c.in, Output::Terminal, c.err});
    ASSERT_FALSE(outcome.timedOut) << "screen \"" << escaped(outcome.screen) << "\"";
    EXPECT_EQ(escaped(outcome.screen), escaped(c.screen));
    EXPECT_EQ(escaped(outcome.err), escaped(c.errors));
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    EXPECT_EQ(outcome.terminalChanges, "");
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, NotTypedTest,
    ::testing::Values(NotTyped{"GoodInput", Input::Pipe, "3 14 2015\n", Output::Captured,
                               allPrompts + date, "", 0},
                      NotTyped{"BadMonth", Input::Pipe, "13 1 2000\n", Output::Captured,
                               monthPrompt + "\r\n", badMonth, 1},
                      NotTyped{"BadYear", Input::Pipe, "3\n14\nMMXV\n", Output::Captured,
                               allPrompts + "\r\n", badYear, 1},
                      NotTyped{"InputEnds", Input::Pipe, "3\n", Output::Captured,
                               monthPrompt + dayPrompt + "\r\n", inputEnded("day"), 1},
                      NotTyped{"InputEndsAfterBlankLines", Input::Pipe, "3\n\n\n", Output::Terminal,
                               monthPrompt + dayPrompt + "\r\n" + onScreen(inputEnded("day")), "",
                               1},
                      NotTyped{"ReadError", Input::Directory, "", Output::Terminal,
                               monthPrompt + "\r\nlongdate: read error: Is a directory\r\n", "",
                               1}),
    caseName<NotTyped>);

// Typed at the terminal, standard output to a file or a pipe: a bad entry is
// asked again, and the output gets nothing but the prompts and the date line.
struct TypedToFile {
    const char* name;
    Output out;
    const char* keys;
    std::string file;
    std::string err;
    int exitStatus;
};

std::ostream& operator<<(std::ostream& os, const TypedToFile& c)
{
    return os << c.name;
}

class TypedToFileTest : public TerminalTest, public ::testing::WithParamInterface<TypedToFile> {};

// promise: file-output-only-prompts-and-date
TEST_P(TypedToFileTest, WritesOnlyPromptsAndDate)
{
    const TypedToFile& c = GetParam();
    harness::Session session({"", Input::Terminal, c.out, Output::Captured});
    // Typed ahead: a terminal hands over one line at a time all the same.
    session.type(c.keys);
    EXPECT_TRUE(session.waitForScreen(onScreen(c.keys)))
        << "only the echo, but the screen shows \"" << escaped(session.screen()) << "\"";
    const harness::Outcome outcome = session.finish();
    expectOutcome(outcome, c.file, c.err, c.exitStatus);
    EXPECT_EQ(escaped(outcome.screen), escaped(onScreen(c.keys))) << "nothing after the echo";
    EXPECT_EQ(outcome.terminalChanges, "");
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, TypedToFileTest,
    ::testing::Values(
        // promise: prompt-ends-in-one-space
        TypedToFile{"BadEntryIsAskedAgain", Output::File, "13\n3\n14\n2015\n",
                    monthPrompt + allPrompts + "March 14, 2015\n", badMonth, 0},
        // promise: terminal-bad-entry-asked-again
        TypedToFile{"RestOfABadLineIsThrownAway", Output::File, "13 14 2015\n3 14 2015\n",
                    monthPrompt + allPrompts + "March 14, 2015\n", badMonth, 0},
        TypedToFile{"RestOfABadLineIsThrownAwayWithAPipe", Output::Captured,
                    "13 14 2015\n3 14 2015\n", monthPrompt + allPrompts + "March 14, 2015\n",
                    badMonth, 0},
        // promise: ctrl-d-ends
        TypedToFile{"CtrlDLeavesNoLineEnd", Output::File, "3\n\x04", monthPrompt + dayPrompt,
                    inputEnded("day"), 1},
        TypedToFile{"CtrlDMidLineLeavesNoLineEnd", Output::File, "3 \x04\x04",
                    monthPrompt + dayPrompt, inputEnded("day"), 1}),
    caseName<TypedToFile>);

// The terminal hangs up while longdate waits in a read after keys typed at
// the prompt, with SIGHUP ignored, as under nohup.  longdate is stopped
// first, so that the hang-up is over when it reads again, and that read
// finds the end of the input.
struct HangUp {
    const char* name;
    Output out;
    const char* keys;
    std::string written;  // what a pipe on standard output gets
    std::string err;
};

std::ostream& operator<<(std::ostream& os, const HangUp& c)
{
    return os << c.name;
}

class HangUpTest : public TerminalTest, public ::testing::WithParamInterface<HangUp> {};

TEST_P(HangUpTest, EndsTheRun)
{
    const HangUp& c = GetParam();
    harness::Setup setup{"", Input::Terminal, c.out, Output::Captured};
    setup.ignoredSignals = {SIGHUP};
    harness::Session session(setup);
    ASSERT_TRUE(session.waitUntilReading()) << "longdate never waited for input";
    session.type(c.keys);
    // The echo shows that the terminal has the keys, to be read.
    const std::string prompt = c.out == Output::Terminal ? monthPrompt : "";
    ASSERT_TRUE(session.waitForScreen(prompt + onScreen(c.keys))) << escaped(session.screen());
    ASSERT_TRUE(session.waitUntilInputTaken()) << "longdate never read the keys";
    ASSERT_TRUE(session.waitUntilReading()) << "longdate never waited for more";
    ASSERT_TRUE(session.stop()) << "longdate did not stop";
    session.hangUp();
    session.resume();
    expectOutcome(session.finish(), c.written, c.err, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, HangUpTest,
    ::testing::Values(
        // A hung-up terminal cannot say whether it echoed the Enter, so the
        // line end is tried first, and fails.
        // promise: failed-line-end-write-error-first
        // promise: hang-up-ends-input
        HangUp{"AfterAnEnter", Output::Terminal, "\n", "",
               "longdate: write error: Input/output error\n" + inputEnded("month")},
        // The month's digits, handed over by Ctrl-D, end with the input; a
        // terminal that is gone is not asked again.
        // promise: hang-up-not-asked-again
        HangUp{"InsideABadNumber", Output::Captured, "13\x04", monthPrompt, badMonth},
        // Asked again while the terminal was there, but not once it is gone.
        // promise: file-output-only-prompts-and-date
        // promise: hang-up-not-asked-again
        // promise: terminal-every-bad-entry-answered
        HangUp{"InsideABadNumberAskedAgain", Output::Captured, "13\n13\x04",
               monthPrompt + monthPrompt, badMonth + badMonth}),
    caseName<HangUp>);

// promise: hang-up-read-error
// promise: read-error-inside-number
TEST_F(TerminalTest, HangUpInsideANumberIsAReadError)
{
    harness::Setup setup{"", Input::Terminal, Output::Captured, Output::Captured};
    setup.ignoredSignals = {SIGHUP};
    harness::Session session(setup);
    // Ctrl-D hands over the line without its Enter; the hang-up comes while
    // the year's digits may still go on.
    session.type("3 14 20\x04");
    ASSERT_TRUE(session.waitForOutput(allPrompts)) << escaped(session.output());
    // A read already waiting fails; one begun after the hang-up would see the end of input.
    ASSERT_TRUE(session.waitUntilReading()) << "longdate never waited for input";
    session.hangUp();
    expectOutcome(session.finish(), allPrompts, "longdate: read error: Input/output error\n", 1);
}

}  // namespace
