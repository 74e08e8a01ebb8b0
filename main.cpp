// longdate: asks for a month, a day and a year and writes the date in long
// form, as in "March 14, 2015".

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

bool complainWithReason(const char* what, int error)
{
    return complain(error != 0 ? std::string(what) + ": " + std::strerror(error) : what);
}

// Checked after every write, so that errno still holds the reason of a failure.
bool outputWritten()
{
    if (std::cout.flush())
        return true;
    return complainWithReason("write error", errno);
}

// Skips the white space before a number, as the extraction would, and tells
// whether a new line has come in since the prompt.  A terminal hands over a
// line only once Enter is typed, so a new line means the screen's cursor is
// no longer after the prompt.  midLine says whether the input holds the rest
// of a line that came in earlier.
bool skipWhiteSpace(bool& midLine)
{
    bool newLine = false;
    for (;;) {
        const int c = std::cin.peek();
        if (c == EOF)
            return newLine;
        newLine = newLine || !midLine;
        if (std::isspace(c) == 0) {
            midLine = true;
            return newLine;
        }
        std::cin.ignore();
        midLine = c != '\n';
    }
}

// Whether an answer is taken.  exact is false for a number beyond the range
// of int, which the extraction has replaced by the nearer bound.
bool isMonth(int number, bool /*exact*/)
{
    return number >= 1 && number <= 12;
}

bool isDay(int /*number*/, bool exact)
{
    return exact;
}

bool isYear(int /*number*/, bool /*exact*/)
{
    return true;
}

// At a terminal the prompt's line is ended first, so that a message after it
// starts a line of its own.
void startMessageLine(bool atTerminal, bool newLine)
{
    if (atTerminal && !newLine)
        std::cout << std::endl;
}

// Says why the input ran out before the number called name; returns false.
bool inputEnded(const char* name, bool newLine)
{
    const int error = errno;
    const bool readFailed = std::ferror(stdin) != 0;
    startMessageLine(isatty(STDIN_FILENO) == 1, newLine);
    if (readFailed)
        return complainWithReason("read error", error);
    return complain(std::string("input ended before the ") + name + " number");
}

// Prompts for one number and reads it into number.  At a terminal a bad
// entry is answered, its line thrown away and the question asked again;
// elsewhere it ends the run, as do the end of input and a failed read or
// write.  Returns false when the run must end, having said why.
bool ask(const char* prompt, const char* name, const char* rule, bool (*accepts)(int, bool),
         bool& midLine, int& number)
{
    for (;;) {
        std::cout << prompt;
        if (!outputWritten())
            return false;
        const bool newLine = skipWhiteSpace(midLine);
        if (std::cin.eof())
            return inputEnded(name, newLine);
        std::cin >> number;
        const bool exact = !std::cin.fail();
        const bool gotNumber = exact || number == INT_MIN || number == INT_MAX;
        std::cin.clear();
        if (gotNumber && accepts(number, exact))
            return true;
        const bool atTerminal = isatty(STDIN_FILENO) == 1;
        startMessageLine(atTerminal, newLine);
        complain(std::string("the ") + name + " must be " + rule);
        if (!atTerminal)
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
