// longdate: asks for a month, a day and a year and writes the date in long
// form, as in "March 14, 2015".
//
// How the dialogue meets what is typed, in one place:
//
// - Handovers: standard input is read with read(2), a handover at a time.  A
//   terminal in its normal line mode hands over at most one line per read,
//   up to its Enter or to where Ctrl-D was typed, so what longdate holds of
//   the input is always the rest of the last handover; lines typed ahead stay
//   in the terminal, for a question asked again or for the shell.  A
//   standard input left non-blocking is waited on until it has something;
//   its flags are left as found, since others share them.
// - Stop or ask again: with a terminal on standard input, a bad entry is
//   answered, the rest of its handover is thrown away and the question is
//   asked again.  From a pipe or a file, the first bad entry ends the run.
//   The end of the input (at a terminal, Ctrl-D with nothing typed since the
//   last Enter or Ctrl-D) and a failed read end it everywhere.  A number
//   whose digits run up to a Ctrl-D cannot end there, so it goes on in the
//   next handover, and the rest of that one is its line.
// - Where a message goes: one line on standard error.  Standard output gets
//   a line end before it when standard output is a terminal, unless that is
//   the input's terminal, echoing the Enter of a line, and the last byte used
//   is an Enter typed after the prompt: only then has the echo ended the line.
// - Which number is wrong: a month or a day that runs straight into a
//   character that is neither white space nor a sign ("12abc", "3.5") is
//   itself the bad entry.  Text after the year is not used; at a terminal
//   the rest of the year's handover came with it, so the shell does not get
//   it.  From a file, the offset is left just after the last byte used.
// - A read that fails, even straight after a number's digits, is a read
//   error: the number may have gone on.

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

void printDate(int monthNum, int dayNum, int yearNum, const std::string* monthNames)
{
    std::cout << monthNames[monthNum] << " " << dayNum << ", " << yearNum << std::endl;
}

// Waits until standard input has something to read, as a read of a
// blocking one would.  Returns false, with errno set, if it cannot.
bool inputReady()
{
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    int ready = 0;
    do
        ready = poll(&input, 1, -1);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// read(2) on standard input, retried where a signal interrupted it and,
// when the input was left non-blocking, where it had nothing yet.
ssize_t readInput(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, size);
        if (n >= 0)
            return n;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!inputReady())
                return -1;
        } else if (errno != EINTR) {
            return -1;
        }
    }
}

// Standard input, read a handover at a time.  The end of the input and a
// failed read are final: no read is tried after either.
class InputBuffer final : public std::streambuf {
public:
    InputBuffer() { setg(buffer_, buffer_, buffer_); }

    // Throws away the rest of the last handover.
    void discard() { setg(eback(), egptr(), egptr()); }

    // Gives a regular file back what was read but not used, so that the next
    // reader of the file starts just after the last byte used.
    void giveBackUnused()
    {
        struct stat input {};
        const off_t unused = egptr() - gptr();
        if (unused > 0 && fstat(STDIN_FILENO, &input) == 0 && S_ISREG(input.st_mode))
            lseek(STDIN_FILENO, -unused, SEEK_CUR);
    }

    long long bytesRead() const { return read_; }

    // Whether the last byte used (skipped, extracted or thrown away) is an
    // Enter that came at or past the byte numbered mark.  Asked only after a
    // discard, the input's end or a failed read, when the get pointer stands
    // at the end of the last read: once anything is used, its last byte lies
    // just before the get pointer, in the buffer.
    bool lastUsedIsEnterFrom(long long mark) const
    {
        const long long used = read_ - (egptr() - gptr());
        return used > mark && gptr()[-1] == '\n';
    }

    int readError() const { return error_; }

protected:
    int_type underflow() override
    {
        if (ended_ || error_ != 0)
            return traits_type::eof();
        const ssize_t n = readInput(buffer_, sizeof buffer_);
        if (n <= 0) {
            ended_ = n == 0;
            error_ = n < 0 ? errno : 0;
            return traits_type::eof();
        }
        read_ += n;
        setg(buffer_, buffer_, buffer_ + n);
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    // Room for the longest line a terminal hands over, 4095 characters and
    // an Enter.
    char buffer_[4096] = {};
    long long read_ = 0;
    bool ended_ = false;
    int error_ = 0;
};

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

// Where the input stands as the prompt goes on the screen: the bytes read so
// far and those that the terminal holds.  In line mode FIONREAD counts only
// finished lines, all typed ahead of the prompt; what is typed after it, up
// to its Enter, is not yet there to count.  So the bytes from the mark on are
// typed after the prompt.
long long promptMark(const InputBuffer& input)
{
    int held = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &held) != 0)
        held = 0;
    return input.bytesRead() + held;
}

// A terminal that has hung up is still one, though it can no longer be asked
// for its settings: a line end written there fails, and says so.
bool outputIsTerminal()
{
    if (isatty(STDOUT_FILENO) == 1)
        return true;
    return errno == EIO;  // isatty's reason for saying no
}

// Asked only of a terminal on standard output, whose device number no pipe
// or file shares.  The controlling terminal reached through /dev/tty has a
// device number of its own, but tcgetpgrp answers only on the controlling
// terminal, whatever name it was opened by.
bool outputIsInputTerminal()
{
    struct stat input {};
    struct stat output {};
    if (fstat(STDIN_FILENO, &input) == 0 && fstat(STDOUT_FILENO, &output) == 0
        && input.st_rdev == output.st_rdev)
        return true;
    return tcgetpgrp(STDIN_FILENO) != -1 && tcgetpgrp(STDOUT_FILENO) != -1;
}

// Whether the terminal echoes the Enter that ends a line: with its echo on,
// or with ECHONL in line mode, which shows the Enter alone.  Asked anew each
// time: the echo may have been off when longdate started in the background,
// and on once it is brought to the foreground.
bool inputEchoesEnter()
{
    termios settings{};
    if (tcgetattr(STDIN_FILENO, &settings) != 0)
        return false;
    const tcflag_t modes = settings.c_lflag;
    return (modes & ECHO) != 0 || ((modes & ECHONL) != 0 && (modes & ICANON) != 0);
}

// The rule at the top, as it reads there.
bool lineEndNeeded(const InputBuffer& input, long long mark)
{
    return outputIsTerminal()
           && !(outputIsInputTerminal() && inputEchoesEnter() && input.lastUsedIsEnterFrom(mark));
}

// Says what is wrong on a line of its own.  Returns false, having said why,
// if the line end before it could not be written.
bool say(const InputBuffer& input, long long mark, const std::string& message)
{
    bool lineEnded = true;
    if (lineEndNeeded(input, mark)) {
        std::cout << '\n';
        lineEnded = outputWritten();
    }
    complain(message);
    return lineEnded;
}

// Says why the input ran out before the number called name: its end, or a
// failed read.  Returns false: the run must end.
bool inputRanOut(const InputBuffer& input, long long mark, const char* name)
{
    if (input.readError() != 0)
        say(input, mark, withReason("read error", input.readError()));
    else
        say(input, mark, std::string("input ended before the ") + name + " number");
    return false;
}

// Whether c, the character after a number's digits, keeps that number apart
// from what follows.
bool separatesNumbers(int c)
{
    return std::isspace(c) != 0 || c == '+' || c == '-';
}

// Answers a bad entry.  At a terminal the rest of its handover is thrown
// away and the question is asked again; returns false when the run must end
// instead, having said why.
bool refuse(InputBuffer& input, long long mark, const std::string& message)
{
    const bool askAgain = isatty(STDIN_FILENO) == 1;
    // Thrown away first: the line end before the message depends on the last
    // byte used, which is then the Enter that ends the bad line, if one does.
    if (askAgain)
        input.discard();
    return say(input, mark, message) && askAgain;
}

// One of the three questions.
struct Question {
    const char* prompt;
    const char* name;  // as messages call the number
    const char* rule;  // what it must be, as messages say
    int lowest;
    int highest;
    // Whether the number must be exact and stand apart: not beyond the range
    // of int, which the extraction stores as the nearer bound, and not
    // running straight into something else.  The year need not: nothing
    // after its digits is used.
    bool strict;
};

// Prompts for one number and reads it into number, asking again or stopping
// as the comment at the top says.  Returns false when the run must end,
// having said why.
bool ask(const Question& question, InputBuffer& input, int& number)
{
    for (;;) {
        std::cout << question.prompt;
        if (!outputWritten())
            return false;
        const long long mark = promptMark(input);
        if ((std::cin >> std::ws).eof())
            return inputRanOut(input, mark, question.name);
        std::cin >> number;
        const bool exact = !std::cin.fail();
        const bool atEnd = std::cin.eof();
        std::cin.clear();
        if (input.readError() != 0)  // the number may have gone on
            return inputRanOut(input, mark, question.name);
        const bool gotNumber = exact || number == INT_MIN || number == INT_MAX;
        const bool separated = atEnd || separatesNumbers(input.sgetc());
        if (gotNumber && number >= question.lowest && number <= question.highest
            && (!question.strict || (exact && separated)))
            return true;
        if (!refuse(input, mark, std::string("the ") + question.name + " must be " + question.rule))
            return false;
    }
}

}  // namespace

int main()
{
    const std::string monthNames[12] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
    InputBuffer input;
    std::cin.rdbuf(&input);
    int m = 0;
    int d = 0;
    int y = 0;
    const bool answered =
        ask({"Please enter a month number from 1 to 12: ", "month", "a whole number from 1 to 12",
             1, 12, true},
            input, m)
        && ask({"Please enter a day number from 1 to 31: ", "day",
                "a whole number from -2147483648 to 2147483647", INT_MIN, INT_MAX, true},
               input, d)
        && ask({"Please enter a year number: ", "year", "a whole number", INT_MIN, INT_MAX, false},
               input, y);
    input.giveBackUnused();
    if (!answered)
        return EXIT_FAILURE;
    printDate(m - 1, d, y, monthNames);
    return outputWritten() ? EXIT_SUCCESS : EXIT_FAILURE;
}
