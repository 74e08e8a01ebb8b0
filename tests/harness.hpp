// Runs longdate as a user would: with pipes, files, devices or a
// pseudo-terminal on each of its standard streams.  Every wait is bounded, so
// a hung program fails a test rather than hanging it.
#ifndef LONGDATE_TESTS_HARNESS_HPP
#define LONGDATE_TESTS_HARNESS_HPP

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include <sys/types.h>

namespace harness {

// How long any one wait may take before the program counts as hung.
constexpr int timeoutMs = 10000;

// The size of a clogged pipe, which its filler takes but for room bytes; the
// filler is not part of the outcome.
constexpr std::size_t clogPage = 4096;

enum class Input {
    Pipe,      // a pipe fed with the text, then closed
    OpenPipe,  // a pipe fed with the text and left open until the program ends
    // A stream socket fed with the text and left open, with a receive timeout
    // longer than any test: a read of it that is stopped and continued fails
    // with EINTR instead of going on.
    Socket,
    // A stream socket that holds the text and whose peer has closed with
    // data of its own unread: reading past the text fails with ECONNRESET.
    ResetSocket,
    File,       // a temporary file holding the text
    Null,       // /dev/null
    Directory,  // the root directory, which cannot be read
    Closed,
    Terminal,             // the pseudo-terminal: what is typed
    ControllingTerminal,  // the same terminal, opened as /dev/tty
};

enum class Output {
    Captured,  // a pipe, read to the end
    File,      // a temporary file, read once the program has ended
    Full,      // /dev/full
    Closed,
    Broken,   // a pipe whose reading end is already closed
    FillsUp,  // a temporary file that takes only `room` bytes, like a disk that fills
    // A temporary file under a file-size limit of `room` bytes, with SIGXFSZ
    // at its default action, as under `ulimit -f`.
    SizeLimited,
    Clogged,              // a pipe that takes only `room` bytes until the test has finished with it
    Terminal,             // the pseudo-terminal: the screen
    ControllingTerminal,  // the same terminal, opened as /dev/tty
    SecondTerminal,       // another pseudo-terminal, not the one typed at
};

// Which pseudo-terminal is the controlling terminal of the program's session.
enum class Controlling {
    First,   // the one typed at, as at a login
    Second,  // the second one
    None,    // neither, as under setsid(1)
};

// Where the program stands in the terminal's job control.  With a
// controlling terminal, and outside a PID namespace of its own, it runs as
// an interactive shell runs a job: the session's leader stands for the
// shell, and the program has a process group of its own beside the shell's,
// so that Ctrl-Z stops it and a read in the background stops it or fails
// as its SIGTTIN says.  Away from the foreground, it ignores SIGTTIN, so
// that such a read fails with EIO instead, unless it was StartedInBackground.
enum class Job {
    Foreground,
    Background,        // another process group holds the foreground from the start
    SentToBackground,  // in the foreground until the test calls sendToBackground()
    // Started as a shell starts `longdate &`: in a process group of its own
    // beside the shell's, which holds the foreground, with SIGTTIN at its
    // default action, until the test calls bringToForeground().
    StartedInBackground,
};

struct Setup {
    std::string input;  // what the pipe, socket or file on standard input holds
    Input in = Input::Pipe;
    Output out = Output::Captured;
    Output err = Output::Captured;  // Captured, Closed, Terminal or SecondTerminal
    std::size_t room = 0;
    // Where the file on standard input stands as the program starts, as
    // another reader of the same open file left it.
    std::size_t fileStart = 0;
    // Typed at the terminal before the program starts, with its echo read
    // back first, so that the screen shows it before the first prompt.
    std::string typedAhead{};
    bool echo = true;        // whether the terminal echoes what is typed (ECHO)
    bool echoEnter = false;  // with the echo off, whether it echoes the Enter (ECHONL)
    bool lineMode = true;    // whether it hands over a line at a time (ICANON)
    // Outside line mode, whether a read returns at once, with nothing if
    // nothing was typed (MIN 0, TIME 0).
    bool readsReturnAtOnce = false;
    // The open file on standard input is non-blocking, as a parent may leave
    // it: a pipe's reading end, or the terminal.
    bool inputNonBlocking = false;
    bool outputNonBlocking = false;          // the same for a pipe on standard output
    std::vector<std::string> arguments{};    // given to the program after its name
    std::vector<std::string> environment{};  // NAME=value, added to the test's own
    std::vector<int> ignoredSignals{};       // ignored, as a parent (nohup) may leave them
    Job job = Job::Foreground;
    Controlling controlling = Controlling::First;
    // Run in a PID namespace of its own, as under `unshare --pid --fork`: the
    // session and its controlling terminal are made first, so that the
    // terminal's foreground process group lies outside the namespace.
    bool ownPidNamespace = false;
    // The test lowers the program's open-file limit while it runs, so a
    // sanitizer's leak check, which opens files as the program exits, is off.
    bool openFilesLimited = false;
    // The program starts with an open-file limit of 0, as under
    // `prlimit --nofile=0`.
    bool noFileAtStart = false;
};

struct Outcome {
    std::string out;           // what the pipe or file on standard output received
    std::string err;           // likewise for standard error
    std::string screen;        // what the pseudo-terminal showed, with its echo of what was typed
    std::string secondScreen;  // what the second pseudo-terminal showed
    int exitStatus = -1;       // -1 unless the program exited
    int signal = 0;            // the signal that ended the program, if one did
    bool timedOut = false;
    // Once the program has ended: the finished lines that the terminal still
    // holds for the next program to read it, and how the program left the
    // terminals' settings and open-file flags changed ("" if it left them as
    // it found them).
    std::string leftOnTerminal{};
    std::string terminalChanges{};
    // What the next reader of the same pipe, socket or file on standard
    // input gets, and that open file's flags (-1 for other inputs).
    std::string leftUnread{};
    int inputFlags = -1;
};

// Text as a terminal of default settings shows it, typed or written: each
// line end as "\r\n", and Ctrl-D not at all.
std::string onScreen(const std::string& text);

// The path of the program under test: $LONGDATE, or else the one just built.
const char* programPath();

// The command that runs it, as qemu-aarch64 runs a program built for aarch64:
// $LONGDATE_EMULATOR, or nullptr to run it directly.
const char* emulator();

// Whether the program is linked statically: an ELF file that names no
// program interpreter.
bool programIsStatic();

// Why no pseudo-terminal can be opened here, or "" if one can.
std::string terminalMissing();

// Why no PID namespace can be made here, or "" if one can.
std::string pidNamespaceMissing();

// One run of longdate, started by the constructor.  A pseudo-terminal of
// default settings, which echoes what is typed and shows line ends as "\r\n",
// stands on every stream set to Terminal, and a second one on every stream set
// to SecondTerminal.  The program runs in a session of its own, whose
// controlling terminal the setup chooses, as a shell's job where it has one
// (see Job); the test holds both terminals open too, so as to look at them
// once the program has ended.
class Session {
public:
    explicit Session(const Setup& setup);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void type(const std::string& keys);
    // Writes more to the pipe or socket on standard input.
    void feed(const std::string& text);
    // Waits until the program has read all that the pipe, socket or terminal
    // holds; false if it does not in time.  Keys typed are held only once the
    // terminal has taken them, as their echo shows: wait for that first.
    bool waitUntilInputTaken();
    // Reads until the screen, or standard output, holds exactly what is
    // expected so far; false if it differs or the time runs out.
    bool waitForScreen(const std::string& expected);
    bool waitForSecondScreen(const std::string& expected);
    bool waitForOutput(const std::string& expected);
    const std::string& screen() const { return outcome_.screen; }
    const std::string& output() const { return outcome_.out; }
    // Waits until the program waits in a read of its standard input, or in
    // a poll for it; false if it does not in time.
    bool waitUntilReading();
    // Waits until it waits for a non-blocking standard input in a poll with
    // no time limit; false if it does not in time.
    bool waitUntilPollingWithNoTimeLimit();
    // The same for a write to its standard output.
    bool waitUntilWriting();
    // Resets the socket on standard input (Input::Socket): its peer closes
    // with data unread, so that the program's next read of it fails with
    // ECONNRESET.
    void resetInput();
    // Sets the program's soft limit of open files, leaving the hard limit as
    // it is, and returns the soft limit it replaces.
    unsigned long long limitOpenFiles(unsigned long long soft);
    // The offset of the file on standard input, shared with the program.
    long long inputOffset() const;
    // Turns the terminal's echo on or off, as a shell's line editor does.
    void setEcho(bool on);
    // Closes the terminal, or the second one, as when the line drops.
    void hangUp();
    void hangUpSecond();
    // Stops the program with SIGSTOP, waiting until it has stopped, and
    // continues it with SIGCONT; false if it does not stop in time.
    bool stop();
    void resume();
    // Hands the terminal's foreground to another process group (Job::
    // SentToBackground); false if that does not happen in time.
    bool sendToBackground();
    // Hands the terminal's foreground to the program's process group and
    // continues it, as a shell's fg does (after Job::StartedInBackground, or
    // Ctrl-Z); false if the foreground does not change in time.
    bool bringToForeground();
    // Waits until the program has stopped; false if it does not in time.
    bool waitUntilStopped();
    // Waits until the terminal's foreground is another process group than
    // the program's, as when its shell has taken the terminal back after
    // Ctrl-Z; false if it is not in time.
    bool waitUntilInTheBackground();
    // Waits until the program has ended, before finish() reads its output;
    // false if it does not in time.
    bool waitUntilEnded();
    // Feeds the rest of the input, reads every output to its end and reaps
    // the program, killing it if it does not exit in time.
    Outcome finish();

private:
    void typeAhead();
    void lookAtTerminals();
    void startChild(int in, int out, int err, int foregroundRequest);
    // A system call, and a test of its first three arguments as
    // /proc/PID/syscall shows them.
    using Arguments = std::array<unsigned long long, 3>;
    struct Call {
        long number;
        bool (*matches)(const Arguments& arguments);
    };
    bool waitUntilBlockedIn(std::initializer_list<Call> calls);
    // Waits until the program's state, as ps shows it ('\0' once it has
    // gone), is one that wanted accepts; false if it is not in time.
    bool waitForState(bool (*wanted)(char state));

    Setup setup_;
    pid_t pid_ = -1;  // the process forked, reaped at the end
    // longdate's own process: pid_, or the one that pid_ forked into a PID
    // namespace of its own.  Its system calls are watched and it is stopped.
    pid_t programPid_ = -1;
    int input_ = -1;   // the writing end of a pipe on standard input
    int output_ = -1;  // the reading end of a pipe on standard output
    int errors_ = -1;  // the same for standard error
    int file_ = -1;    // a file on standard output, read when the program has ended
    // A second descriptor of the open file on standard input, where that is
    // a pipe, a socket or a file: it shares its offset and flags.
    int inputCopy_ = -1;
    int foregroundRequest_ = -1;  // written to hand the foreground away
    int terminal_ = -1;           // the pseudo-terminal's master side
    int slave_ = -1;              // its other side, the program's
    int secondTerminal_ = -1;
    int secondSlave_ = -1;
    // The terminals' settings and open-file flags before the start.
    std::string firstFound_;
    std::string secondFound_;
    std::size_t fed_ = 0;
    Outcome outcome_;
};

// Runs longdate through to its end.
Outcome run(const Setup& setup);

// Text with control characters spelt out, for failure messages.
std::string escaped(const std::string& text);

}  // namespace harness

#endif
