// longdate: asks for a month, a day and a year and writes the date in long
// form, as in "March 14, 2015".
//
// How the dialogue meets what is typed, in one place:
//
// - Stop or ask again: with a terminal on standard input, a bad entry is
//   answered, the rest of its line is thrown away, up to its Enter or the
//   Ctrl-D that handed it over, and the question is asked again.  From a
//   pipe or a file, the first bad entry ends the run.  The end of the input
//   (at a terminal, Ctrl-D with nothing typed since the last Enter or
//   Ctrl-D) and a failed read end it everywhere.
// - Where a message goes: one line on standard error.  Standard output gets
//   a line end before it when standard output is a terminal and the last
//   thing shown there is not the echoed Enter of a line typed after the
//   prompt.  So a message never follows a prompt, or typed text without its
//   Enter, on the same line: lines typed ahead were echoed before the prompt,
//   and text that Ctrl-D handed over has no Enter.
// - Which number is wrong: a month or a day that runs straight into a
//   character that is neither white space nor a sign ("12abc", "3.5") is
//   itself the bad entry.  Text after the year is not used; at a terminal
//   the rest of the year's line is read, so that the shell does not get it.
// - A read that fails, even straight after a number's digits, is a read
//   error: the number may have gone on.

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

void printDate(int monthNum, int dayNum, int yearNum, const std::string* monthNames)
{
    std::cout << monthNames[monthNum] << " " << dayNum << ", " << yearNum << std::endl;
}

void complain(const std::string& message)
{
    std::cerr << "longdate: " << message << '\n';
}

std::string withReason(const char* what, int error)
{
    return error != 0 ? std::string(what) + ": " + std::strerror(error) : what;
}

// Checked after every write, so that errno still holds the reason of a
// failure.  Returns false, having said why, if the write failed.
bool outputWritten()
{
    if (std::cout.flush())
        return true;
    complain(withReason("write error", errno));
    return false;
}

// Whether standard output is the terminal on standard input, echoing there
// what is typed.
bool outputShowsTyping()
{
    termios settings{};
    struct stat input {};
    struct stat output {};
    return tcgetattr(STDIN_FILENO, &settings) == 0 && (settings.c_lflag & ECHO) != 0
           && isatty(STDOUT_FILENO) == 1 && fstat(STDIN_FILENO, &input) == 0
           && fstat(STDOUT_FILENO, &output) == 0 && input.st_rdev == output.st_rdev;
}

// The facts that tell where the cursor of standard output stands, each
// recorded where it arises.  A terminal hands over input a line at a time: up
// to an Enter, which is always the last character of a handover, or up to
// where Ctrl-D was typed, which leaves no mark in the input.
struct Cursor {
    bool showsTyping = false;
    bool inputAtLineStart = true;  // the next character begins a line handed over anew
    bool lastIsEnter = false;      // the last character that came in is an Enter
    // Since the prompt was written:
    int typedAhead = 0;  // bytes of lines the terminal held then, not yet come in
    // Until a line begins, what comes in is the rest of one that came in
    // before the prompt, held by the stream and not by the terminal.
    bool lineBegun = false;
    bool lineTypedAfterPrompt = false;  // the line coming in was typed after the prompt
};

// The prompt is on the screen, after whatever the terminal had echoed so far.
void promptWritten(Cursor& cursor)
{
    int held = 0;
    if (!cursor.showsTyping || ioctl(STDIN_FILENO, FIONREAD, &held) != 0)
        held = 0;
    cursor.typedAhead = held;
    cursor.lineBegun = false;
    cursor.lineTypedAfterPrompt = false;
}

// A character of the input has come in: skipping white space sees each one,
// and the first after it.
void cameIn(Cursor& cursor, int c)
{
    if (cursor.inputAtLineStart) {
        cursor.lineBegun = true;
        cursor.lineTypedAfterPrompt = cursor.typedAhead == 0;
    }
    if (cursor.lineBegun && cursor.typedAhead > 0)
        --cursor.typedAhead;
    cursor.inputAtLineStart = c == '\n';
    cursor.lastIsEnter = c == '\n';
}

// The rest of a line has been taken: up to its Enter, or up to where Ctrl-D
// handed it over.
void restOfLineTaken(Cursor& cursor, bool byEnter)
{
    cursor.inputAtLineStart = true;
    cursor.lastIsEnter = byEnter;
}

// The rule at the top: a line end comes first when standard output is a
// terminal and the last thing shown there is not the echoed Enter of a line
// typed after the prompt.
bool lineEndNeeded(const Cursor& cursor)
{
    const bool enterShownLast =
        cursor.showsTyping && cursor.lineTypedAfterPrompt && cursor.lastIsEnter;
    return isatty(STDOUT_FILENO) == 1 && !enterShownLast;
}

// Says what is wrong on a line of its own.  Returns false, having said why,
// if the line end before it could not be written.
bool say(const Cursor& cursor, const std::string& message)
{
    bool lineEnded = true;
    if (lineEndNeeded(cursor)) {
        std::cout << '\n';
        lineEnded = outputWritten();
    }
    complain(message);
    return lineEnded;
}

// Says why the input ran out before the number called name: its end, or a
// failed read.  Returns false: the run must end.
bool inputRanOut(const Cursor& cursor, const char* name)
{
    const int error = errno;
    if (std::ferror(stdin) != 0)
        say(cursor, withReason("read error", error));
    else
        say(cursor, std::string("input ended before the ") + name + " number");
    return false;
}

// Skips the white space before a number, as the extraction would, and returns
// the character after it, or EOF.  It walks the stream buffer, as the
// extraction's own sentry does, because an istream call per character would
// build a sentry each time.
int skipWhiteSpace(Cursor& cursor)
{
    std::streambuf* const input = std::cin.rdbuf();
    int c = input->sgetc();
    for (; c != EOF; c = input->snextc()) {
        cameIn(cursor, c);
        if (std::isspace(c) == 0)
            break;
    }
    return c;
}

// Whether c, the character after a number's digits, keeps that number apart
// from what follows.
bool separatesNumbers(int c)
{
    return std::isspace(c) != 0 || c == '+' || c == '-';
}

// Takes the input up to and with the next Enter, stopping early where the
// input ends or a read fails.  Returns whether it took an Enter.
bool takeThroughEnter()
{
    std::streambuf* const input = std::cin.rdbuf();
    int c = input->sgetc();
    while (c != EOF && c != '\n')
        c = input->snextc();
    return c == '\n' && input->sbumpc() == '\n';
}

// Takes the rest of the line that the terminal handed over last.  Standard
// input is non-blocking meanwhile, so that a line handed over by Ctrl-D ends
// where reading would wait; if whole lines wait behind it, the first of them
// is taken too, since nothing marks where it began.  The flag is shared with
// the shell: the signals that would end or stop longdate with it set are held
// off, and nothing is written, until it is cleared.  Returns 0, or why
// reading failed.
int takeRestOfLine(Cursor& cursor)
{
    sigset_t heldOff;
    sigset_t previous;
    sigemptyset(&heldOff);
    for (const int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGHUP, SIGTERM})
        sigaddset(&heldOff, signal);
    sigprocmask(SIG_BLOCK, &heldOff, &previous);
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    const bool blocking = (flags & O_NONBLOCK) == 0;
    bool byEnter = false;
    int error = 0;
    if (flags < 0 || (blocking && fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK) != 0)) {
        error = errno;
    } else {
        byEnter = takeThroughEnter();
        error = std::ferror(stdin) != 0 ? errno : 0;
        if (blocking)
            fcntl(STDIN_FILENO, F_SETFL, flags);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (error == EAGAIN) {  // where reading would wait: the line is all taken
        std::clearerr(stdin);
        error = 0;
    }
    restOfLineTaken(cursor, byEnter);
    return error;
}

// Answers a bad entry.  At a terminal the rest of its line is thrown away and
// the question is asked again; returns false when the run must end instead,
// having said why.
bool refuse(Cursor& cursor, const std::string& message)
{
    const bool askAgain = isatty(STDIN_FILENO) == 1;
    const int readError = askAgain ? takeRestOfLine(cursor) : 0;
    if (!say(cursor, message) || !askAgain)
        return false;
    if (readError != 0) {
        complain(withReason("read error", readError));
        return false;
    }
    return true;
}

// Whether an answer is taken.  exact is false for a number beyond the range
// of int, which the extraction has replaced by the nearer bound; separated
// is false for a number that runs straight into something else.
bool isMonth(int number, bool /*exact*/, bool separated)
{
    return number >= 1 && number <= 12 && separated;
}

bool isDay(int /*number*/, bool exact, bool separated)
{
    return exact && separated;
}

bool isYear(int /*number*/, bool /*exact*/, bool /*separated*/)
{
    return true;
}

// Prompts for one number and reads it into number, asking again or stopping
// as the comment at the top says.  Returns false when the run must end,
// having said why.
bool ask(const char* prompt, const char* name, const char* rule, bool (*accepts)(int, bool, bool),
         Cursor& cursor, int& number)
{
    for (;;) {
        std::cout << prompt;
        if (!outputWritten())
            return false;
        promptWritten(cursor);
        if (skipWhiteSpace(cursor) == EOF)
            return inputRanOut(cursor, name);
        std::cin >> number;
        const bool exact = !std::cin.fail();
        const bool atEnd = std::cin.eof();
        std::cin.clear();
        if (std::ferror(stdin) != 0)  // the number may have gone on
            return inputRanOut(cursor, name);
        const bool gotNumber = exact || number == INT_MIN || number == INT_MAX;
        const bool separated = atEnd || separatesNumbers(std::cin.rdbuf()->sgetc());
        if (gotNumber && accepts(number, exact, separated))
            return true;
        if (!refuse(cursor, std::string("the ") + name + " must be " + rule))
            return false;
    }
}

}  // namespace

int main()
{
    const std::string monthNames[12] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
    Cursor cursor;
    cursor.showsTyping = outputShowsTyping();
    int m = 0;
    int d = 0;
    int y = 0;
    if (!ask("Please enter a month number from 1 to 12: ", "month", "a whole number from 1 to 12",
             isMonth, cursor, m)
        || !ask("Please enter a day number from 1 to 31: ", "day",
                "a whole number from -2147483648 to 2147483647", isDay, cursor, d)
        || !ask("Please enter a year number: ", "year", "a whole number", isYear, cursor, y))
        return EXIT_FAILURE;
    // So that the shell does not get the rest of the year's line; whether
    // that read fails changes nothing in the date.
    if (isatty(STDIN_FILENO) == 1)
        takeRestOfLine(cursor);
    printDate(m - 1, d, y, monthNames);
    return outputWritten() ? EXIT_SUCCESS : EXIT_FAILURE;
}
