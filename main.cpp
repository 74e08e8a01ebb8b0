// longdate: asks for a month, a day and a year and writes the date in long
// form, as in "March 14, 2015".
//
// How the dialogue meets bad input, in one place:
//
// - Stop or ask again: with a terminal on standard input, a bad entry is
//   answered, the rest of its line thrown away and the question asked again.
//   From a pipe or a file, the first bad entry ends the run.  The end of the
//   input and a failed read end it everywhere.
// - Where a message goes: one line on standard error.  When standard output
//   is a terminal and its cursor still stands after a prompt, the prompt's
//   line is ended first, on standard output, so that the message starts a
//   line of its own.  The cursor has left the prompt only when a line typed
//   at a terminal has come in since: its Enter was echoed.  A file or a pipe
//   on standard output gets nothing but the prompts and the date line.
// - Which number is wrong: a month or a day that runs straight into a
//   character that cannot begin the next number ("12abc", "3.5") is itself
//   the bad entry.  Text after the year is left alone.
// - A read that fails, even straight after a number's digits, is a read
//   error: the number may have gone on.

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>

#include <unistd.h>

namespace {

void printDate(int monthNum, int dayNum, int yearNum, const std::string* monthNames)
{
    std::cout << monthNames[monthNum] << " " << dayNum << ", " << yearNum << std::endl;
}

// Writes one diagnostic line; returns false so that callers can end the run with it.
bool complain(const std::string& message)
{
    std::cerr << "longdate: " << message << '\n';
    return false;
}

std::string withReason(const char* what, int error)
{
    return error != 0 ? std::string(what) + ": " + std::strerror(error) : what;
}

// Checked after every write, so that errno still holds the reason of a failure.
bool outputWritten()
{
    if (std::cout.flush())
        return true;
    return complain(withReason("write error", errno));
}

// Ends the prompt's line where a message would otherwise run on after it on
// the screen.  Returns false, having said why, if that write fails.
bool endPromptLine(bool newLineTyped)
{
    if (isatty(STDOUT_FILENO) != 1 || (newLineTyped && isatty(STDIN_FILENO) == 1))
        return true;
    std::cout << '\n';
    return outputWritten();
}

// Says on a line of its own what is wrong.  Returns false if the prompt's
// line could not be ended.
bool answer(const std::string& message, bool newLineTyped)
{
    const bool lineEnded = endPromptLine(newLineTyped);
    complain(message);
    return lineEnded;
}

// Says why the input ran out before the number called name: its end, or a
// failed read; returns false.
bool inputRanOut(const char* name, bool newLineTyped)
{
    const int error = errno;
    if (std::ferror(stdin) != 0)
        answer(withReason("read error", error), newLineTyped);
    else
        answer(std::string("input ended before the ") + name + " number", newLineTyped);
    return false;
}

// Skips the white space before a number, as the extraction would, and returns
// the character after it, or EOF.  It walks the stream buffer, as the
// extraction's own sentry does, because an istream call per character would
// build a sentry each time.  newLineTyped tells whether a new line has come
// in since the prompt; midLine whether the input holds the rest of a line
// that came in earlier.
int skipWhiteSpace(bool& midLine, bool& newLineTyped)
{
    std::streambuf* const input = std::cin.rdbuf();
    newLineTyped = false;
    int c = input->sgetc();
    for (; c != EOF; c = input->snextc()) {
        newLineTyped = newLineTyped || !midLine;
        midLine = c != '\n';
        if (std::isspace(c) == 0)
            break;
    }
    return c;
}

bool canBeginNumber(int c)
{
    return std::isspace(c) != 0 || std::isdigit(c) != 0 || c == '+' || c == '-';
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
         bool& midLine, int& number)
{
    for (;;) {
        std::cout << prompt;
        if (!outputWritten())
            return false;
        bool newLineTyped = false;
        if (skipWhiteSpace(midLine, newLineTyped) == EOF)
            return inputRanOut(name, newLineTyped);
        std::cin >> number;
        const bool exact = !std::cin.fail();
        const bool atEnd = std::cin.eof();
        std::cin.clear();
        if (std::ferror(stdin) != 0)  // the number may have gone on
            return inputRanOut(name, newLineTyped);
        const bool gotNumber = exact || number == INT_MIN || number == INT_MAX;
        const bool separated = atEnd || canBeginNumber(std::cin.rdbuf()->sgetc());
        if (gotNumber && accepts(number, exact, separated))
            return true;
        if (!answer(std::string("the ") + name + " must be " + rule, newLineTyped)
            || isatty(STDIN_FILENO) != 1)
            return false;
        std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        midLine = false;
    }
}

}  // namespace

int main()
{
    const std::string monthNames[12] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
    bool midLine = false;
    int m = 0;
    int d = 0;
    int y = 0;
    if (!ask("Please enter a month number from 1 to 12: ", "month", "a whole number from 1 to 12",
             isMonth, midLine, m)
        || !ask("Please enter a day number from 1 to 31: ", "day",
                "a whole number from -2147483648 to 2147483647", isDay, midLine, d)
        || !ask("Please enter a year number: ", "year", "a whole number", isYear, midLine, y))
        return EXIT_FAILURE;
    printDate(m - 1, d, y, monthNames);
    return outputWritten() ? EXIT_SUCCESS : EXIT_FAILURE;
}
