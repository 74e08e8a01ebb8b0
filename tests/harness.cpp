#include "harness.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadline()
{
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

int msLeft(Clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

// Looks every millisecond until holds() is true; false if the time runs out
// first.
template <typename Condition> bool within(Condition holds)
{
    const Clock::time_point until = deadline();
    while (!holds())
        if (poll(nullptr, 0, 1) != 0 || msLeft(until) == 0)
            return false;
    return true;
}

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The test process itself may have started with a standard stream closed; a
// pipe would then take that number, and the redirections would clobber it.
void fillStandardStreams()
{
    for (;;) {
        const int fd = open("/dev/null", O_RDWR);
        if (fd < 0)
            fail("open /dev/null");
        if (fd > STDERR_FILENO) {
            close(fd);
            return;
        }
    }
}

void closeFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// The two ends of one of the program's standard streams: the program's, and
// the test's (-1 where the test keeps none).
struct Ends {
    int child = -1;
    int parent = -1;
};

// For standard input, or reversed for an output.
Ends makePipe()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        fail("pipe2");
    return {fds[0], fds[1]};
}

Ends reversed(Ends ends)
{
    return {ends.parent, ends.child};
}

// An unnamed file in $TMPDIR, or /tmp.
int temporaryFile()
{
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0')
        dir = "/tmp";
    int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {  // a file system without O_TMPFILE
        std::string path = std::string(dir) + "/longdate-test-XXXXXX";
        fd = mkostemp(&path[0], O_CLOEXEC);
        if (fd >= 0)
            unlink(path.c_str());
    }
    if (fd < 0)
        fail(std::string("create a temporary file in ") + dir);
    return fd;
}

void setNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        fail("make a descriptor non-blocking");
}

Ends makeSocket()
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        fail("socketpair");
    return {fds[0], fds[1]};
}

// Longer than any test, so that it never runs out; that it is set at all
// keeps the kernel from restarting a read that a stop interrupted.
void setReceiveTimeout(int socket)
{
    const timeval timeout = {3600, 0};
    if (setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0)
        fail("set a receive timeout");
}

// Holds text, and then fails: the peer closes with what the program's end
// sent it still unread.
Ends resetSocket(const std::string& text)
{
    Ends ends = makeSocket();
    const std::string unread = "unread";
    if (write(ends.parent, text.data(), text.size()) != static_cast<ssize_t>(text.size())
        || write(ends.child, unread.data(), unread.size()) != static_cast<ssize_t>(unread.size()))
        fail("write to a socket");
    closeFd(ends.parent);
    return ends;
}

// The test's end, where it has one, is the writing end of a pipe or socket,
// non-blocking so that feeding it never waits.  A file starts at fileStart.
Ends openInput(Input in, const std::string& text, std::size_t fileStart)
{
    switch (in) {
    case Input::Pipe:
    case Input::OpenPipe:
    case Input::Socket: {
        const Ends ends = in == Input::Socket ? makeSocket() : makePipe();
        if (in == Input::Socket)
            setReceiveTimeout(ends.child);
        setNonBlocking(ends.parent);
        return ends;
    }
    case Input::ResetSocket:
        return resetSocket(text);
    case Input::File: {
        const int file = temporaryFile();
        if (pwrite(file, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())
            || lseek(file, static_cast<off_t>(fileStart), SEEK_SET) < 0)
            fail("write the input file");
        return {file, -1};
    }
    case Input::Null:
        return {open("/dev/null", O_RDONLY | O_CLOEXEC), -1};
    case Input::Directory:
        return {open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC), -1};
    case Input::Closed:
    case Input::Terminal:
    case Input::ControllingTerminal:
        break;
    }
    return {};
}

// A pipe of one page, already so full that only room bytes fit.
Ends cloggedPipe(std::size_t room)
{
    const Ends ends = reversed(makePipe());
    const std::string filler(clogPage - room, '#');
    if (fcntl(ends.child, F_SETPIPE_SZ, static_cast<int>(clogPage)) != static_cast<int>(clogPage)
        || write(ends.child, filler.data(), filler.size()) != static_cast<ssize_t>(filler.size()))
        fail("clog a pipe");
    return ends;
}

// For a file, parent is a second descriptor of it, read when the program has ended.
Ends openOutput(Output out, std::size_t room)
{
    switch (out) {
    case Output::Captured:
        return reversed(makePipe());
    case Output::Clogged:
        return cloggedPipe(room);
    case Output::Broken: {
        Ends ends = reversed(makePipe());
        closeFd(ends.parent);
        return ends;
    }
    case Output::Full:
        return {open("/dev/full", O_WRONLY | O_CLOEXEC), -1};
    case Output::File:
    case Output::FillsUp:
    case Output::SizeLimited: {
        const int file = temporaryFile();
        return {file, fcntl(file, F_DUPFD_CLOEXEC, 0)};
    }
    case Output::Closed:
    case Output::Terminal:
    case Output::ControllingTerminal:
    case Output::SecondTerminal:
        break;
    }
    return {};
}

std::string readFile(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    off_t offset = 0;
    while ((n = pread(fd, buffer, sizeof buffer, offset)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
    return text;
}

// Appends what fd has to text; false at its end, or when the terminal has
// hung up because the program has gone.
bool readSome(int fd, std::string& text)
{
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

// Reads fd into text until text is what is expected, differs from it or the
// time runs out.
bool waitFor(int fd, std::string& text, const std::string& expected)
{
    const Clock::time_point until = deadline();
    while (fd >= 0 && text.size() < expected.size()
           && expected.compare(0, text.size(), text) == 0) {
        pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, msLeft(until)) <= 0 || !readSome(fd, text))
            break;
    }
    return text == expected;
}

// In the child: the given descriptor becomes target, or target is closed.
void redirect(int fd, int target)
{
    if (fd < 0)
        close(target);
    else if (dup2(fd, target) < 0)
        _exit(126);
}

// In the child, where nothing may throw.
void setSignal(int signal, void (*handler)(int))
{
    if (std::signal(signal, handler) == SIG_ERR)
        _exit(126);
}

// In the child: a write past room bytes raises SIGXFSZ, or fails with EFBIG
// where that is ignored.
void limitFileSize(std::size_t room)
{
    const rlimit limit = {room, room};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(126);
}

// In the child: a new session, whose controlling terminal, unless it is -1,
// is the one given, as for a login shell, so that a hang-up reaches the
// session and the program in it.
void startSession(int terminal)
{
    if (setsid() < 0 || (terminal >= 0 && ioctl(terminal, TIOCSCTTY, 0) < 0))
        _exit(126);
}

// In the child: the terminal opened anew by the name of the controlling one.
int openControllingTerminal()
{
    const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        _exit(126);
    return fd;
}

// In the child: starts a process group of its own, whose one process lives
// until the child has gone, to hold the terminal's foreground: from now on,
// or from when a byte comes on request (-1 for now).  The child ignores
// SIGTTIN, so that a read of the terminal in the background fails with EIO.
void makeForegroundHolder(int terminal, int request)
{
    const pid_t parent = getpid();
    const pid_t holder = fork();
    if (holder < 0)
        _exit(126);
    if (holder == 0) {
        setpgid(0, 0);
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(0);
        for (int fd = 0; fd <= STDERR_FILENO; ++fd)
            close(fd);
        // A background group may take the foreground only with SIGTTOU ignored.
        setSignal(SIGTTOU, SIG_IGN);
        char byte = 0;
        if (request >= 0 && read(request, &byte, 1) == 1)
            tcsetpgrp(terminal, getpid());
        for (;;)
            pause();
    }
    if ((setpgid(holder, holder) != 0 && errno != EACCES)
        || (request < 0 && tcsetpgrp(terminal, holder) != 0))
        _exit(126);
    setSignal(SIGTTIN, SIG_IGN);
}

// Makes the children to come start a new PID namespace: as root, or else
// inside a new user namespace, where those are allowed.
bool enterNewPidNamespace()
{
    return unshare(CLONE_NEWPID) == 0
           || (errno == EPERM && unshare(CLONE_NEWUSER | CLONE_NEWPID) == 0);
}

// In the child that forks the program and goes on without an exec: closes
// each descriptor but those kept, so that it holds open none of the
// test's ends, which an exec would have closed, nor the program's streams.
void closeAllBut(std::initializer_list<int> kept)
{
    std::vector<int> keep(kept);
    std::sort(keep.begin(), keep.end());
    unsigned int first = 0;
    for (const int fd : keep) {
        if (fd < 0)  // none given
            continue;
        const auto last = static_cast<unsigned int>(fd);
        if (last > first && close_range(first, last - 1, 0) != 0)
            _exit(126);
        first = last + 1;
    }
    if (close_range(first, ~0U, 0) != 0)
        _exit(126);
}

// Whether a stop is job control's own (Ctrl-Z, or a read or a write in the
// background), after which a shell takes the terminal back.
bool stoppedByJobControl(int status)
{
    if (!WIFSTOPPED(status))
        return false;
    const int signal = WSTOPSIG(status);
    return signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU;
}

// In the child: forks the program's process, still in this session, and
// returns in it: as `unshare --pid --fork` does, the first process of the
// PID namespace just made, or (terminal, unless it is -1) as an interactive
// shell starts a job, in a process group of its own, which it gives the
// terminal's foreground unless the job starts in the background.  This
// process reports that one's PID on report, waits for it and ends as it
// ended.  Meanwhile, as the shell, it takes the foreground back when job
// control stops the job, and a byte on request, unless that is -1, has it
// hand the foreground to the job and continue it, as fg does.
void forkProgram(int report, int request, int terminal, bool foreground)
{
    const bool job = terminal >= 0;
    const pid_t program = fork();
    if (program < 0)
        _exit(126);
    if (program == 0) {
        // Killed with this process, as when the test kills it.  Had this one
        // gone already, the terminal's hang-up would still end the program.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || (job && setpgid(0, 0) != 0))
            _exit(126);
        // As a shell's child does, lest it read before the shell has given
        // it the foreground; SIGTTOU is held back meanwhile, as the group
        // is not yet in the foreground.
        if (job && foreground) {
            sigset_t ttou;
            sigset_t before;
            sigemptyset(&ttou);
            sigaddset(&ttou, SIGTTOU);
            if (sigprocmask(SIG_BLOCK, &ttou, &before) != 0 || tcsetpgrp(terminal, getpid()) != 0
                || sigprocmask(SIG_SETMASK, &before, nullptr) != 0)
                _exit(126);
        }
        return;
    }
    // The job may have taken the foreground already: this process hands it
    // over, and takes it back, from the background.
    setSignal(SIGTTOU, SIG_IGN);
    if ((job && setpgid(program, program) != 0 && errno != EACCES)
        || (job && foreground && tcsetpgrp(terminal, program) != 0)
        || write(report, &program, sizeof program) != static_cast<ssize_t>(sizeof program))
        _exit(126);
    closeAllBut({request, terminal});
    int status = 0;
    for (;;) {
        pollfd asked = {request, POLLIN, 0};
        if (request >= 0 && poll(&asked, 1, 5) == 1) {
            char byte = 0;
            if (read(request, &byte, 1) != 1)
                request = -1;
            else if (tcsetpgrp(terminal, program) != 0 || kill(-program, SIGCONT) != 0)
                _exit(126);
        }
        const pid_t done = waitpid(program, &status, WUNTRACED | (request >= 0 ? WNOHANG : 0));
        if (done == program && stoppedByJobControl(status) && tcsetpgrp(terminal, getpgrp()) != 0)
            _exit(126);
        if (done == program && !WIFSTOPPED(status))
            break;
        if (done < 0 && errno != EINTR)
            _exit(126);
    }
    if (WIFSIGNALED(status)) {
        const int fatal = WTERMSIG(status);
        if (fatal != SIGKILL)  // whose action cannot be set
            setSignal(fatal, SIG_DFL);
        if (raise(fatal) != 0)
            _exit(126);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
}

// The PID that the child reports, as forkProgram does, or -1 if
// it reports none in time.
pid_t reportedPid(int report)
{
    pid_t pid = -1;
    pollfd ready = {report, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) != 1
        || read(report, &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid))
        return -1;
    return pid;
}

// Reaps the child, killing it if it has not exited by the given time.
// Returns false if it had to be killed.
bool reap(pid_t pid, Clock::time_point until, int& status)
{
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0)
            fail("waitpid");
        if (msLeft(until) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        poll(nullptr, 0, 5);
    }
}

// Changes the terminal's settings as change does, in one tcsetattr.
template <typename Change> void changeSettings(int terminal, Change change)
{
    termios settings{};
    if (tcgetattr(terminal, &settings) != 0)
        fail("read the terminal's settings");
    change(settings);
    if (tcsetattr(terminal, TCSANOW, &settings) != 0)
        fail("set the terminal's settings");
}

// Sets each of the local modes given in modes (ECHO, ECHONL, ICANON) on
// where it is in on, and off elsewhere.
void setLocalModes(termios& settings, tcflag_t modes, tcflag_t on)
{
    settings.c_lflag = (settings.c_lflag & ~modes) | (on & modes);
}

// The terminal's modes as the setup asks for them.
void setModes(int terminal, const Setup& setup)
{
    const tcflag_t on =
        (setup.echo ? ECHO : 0U) | (setup.echoEnter ? ECHONL : 0U) | (setup.lineMode ? ICANON : 0U);
    changeSettings(terminal, [&setup, on](termios& settings) {
        setLocalModes(settings, ECHO | ECHONL | ICANON, on);
        if (setup.readsReturnAtOnce) {
            settings.c_cc[VMIN] = 0;
            settings.c_cc[VTIME] = 0;
        }
    });
}

// What the terminal shows of keys typed under the setup's modes.
std::string echoOf(const Setup& setup, const std::string& keys)
{
    if (setup.echo)
        return onScreen(keys);
    if (!setup.echoEnter || !setup.lineMode)
        return "";
    return onScreen(
        std::string(static_cast<std::size_t>(std::count(keys.begin(), keys.end(), '\n')), '\n'));
}

// A terminal's settings and its open file's flags, in a form to compare.
std::string describeTerminal(int fd)
{
    if (fd < 0)
        return "";
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return std::string("settings unreadable: ") + std::strerror(errno);
    std::ostringstream text;
    text << std::hex << "iflag " << settings.c_iflag << " oflag " << settings.c_oflag << " cflag "
         << settings.c_cflag << " lflag " << settings.c_lflag << " cc";
    for (const cc_t c : settings.c_cc)
        text << ' ' << static_cast<unsigned>(c);
    text << " open-file flags " << fcntl(fd, F_GETFL);
    return text.str();
}

// Adds to changes how the terminal differs from what was found, unless the
// test hung it up (master closed).
void noteChanges(int master, int slave, const std::string& found, std::string& changes)
{
    const std::string now = describeTerminal(slave);
    if (master >= 0 && now != found)
        changes += "found " + found + ", left " + now + "; ";
}

void openTerminal(int& master, int& slave)
{
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0
        || fcntl(master, F_SETFD, FD_CLOEXEC) != 0 || fcntl(slave, F_SETFD, FD_CLOEXEC) != 0)
        fail("open a pseudo-terminal");
}

// Reads fd, which must not block (a regular file, or a descriptor set
// non-blocking), from its offset until it has nothing more.
void readAll(int fd, std::string& text)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            return;
    }
}

// Reads fd as far as it holds bytes: a terminal's finished lines, or what a
// pipe, a socket or a file has left from its offset on.  None of the reads
// waits.
void readHeld(int fd, std::string& text)
{
    int held = 0;
    while (ioctl(fd, FIONREAD, &held) == 0 && held > 0 && readSome(fd, text)) {
    }
}

// The state of the process whose /proc directory is given, as ps shows it
// ('S' sleeping, 'T' stopped, 'Z' a zombie), or '\0' once it has gone.  It
// follows the command's name, which ends at the last ')'.
char processState(const std::string& proc)
{
    std::ifstream statFile(proc + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(statFile)),
                           std::istreambuf_iterator<char>());
    const std::size_t nameEnd = stat.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < stat.size() ? stat[nameEnd + 2] : '\0';
}

bool usesTerminal(const Setup& setup)
{
    return setup.in == Input::Terminal || setup.in == Input::ControllingTerminal
           || setup.out == Output::Terminal || setup.out == Output::ControllingTerminal
           || setup.err == Output::Terminal;
}

bool hasInputCopy(Input in)
{
    return in == Input::Pipe || in == Input::OpenPipe || in == Input::Socket || in == Input::File;
}

bool usesSecondTerminal(const Setup& setup)
{
    return setup.out == Output::SecondTerminal || setup.err == Output::SecondTerminal;
}

// As a user starts it from an interactive shell, which leads the session:
// as a job in a process group of its own.  Not where there is no
// controlling terminal, nor in a PID namespace of its own, which is forked
// into the group of the process that forks it.
bool runsAsJob(const Setup& setup)
{
    return usesTerminal(setup) && setup.controlling != Controlling::None && !setup.ownPidNamespace;
}

}  // namespace

std::string onScreen(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        if (c == '\n')
            shown += "\r\n";
        else if (c != '\x04')
            shown += c;
    }
    return shown;
}

const char* programPath()
{
    const char* path = std::getenv("LONGDATE");
    return path != nullptr && *path != '\0' ? path : LONGDATE_PATH;
}

const char* emulator()
{
    const char* command = std::getenv("LONGDATE_EMULATOR");
    return command != nullptr && *command != '\0' ? command : nullptr;
}

bool programIsStatic()
{
    std::ifstream program(programPath(), std::ios::binary);
    Elf64_Ehdr header{};
    if (!program.read(reinterpret_cast<char*>(&header), sizeof header)
        || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error(std::string(programPath()) + " is no 64-bit ELF file");
    for (Elf64_Off i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        program.seekg(static_cast<std::streamoff>(header.e_phoff + i * header.e_phentsize));
        if (!program.read(reinterpret_cast<char*>(&segment), sizeof segment))
            throw std::runtime_error(std::string("cannot read ") + programPath());
        if (segment.p_type == PT_INTERP)
            return false;
    }
    return true;
}

std::string terminalMissing()
{
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return std::string("no pseudo-terminal can be opened here: ") + std::strerror(errno);
    close(master);
    close(slave);
    return "";
}

std::string pidNamespaceMissing()
{
    const pid_t child = fork();
    if (child < 0)
        fail("fork");
    if (child == 0)
        _exit(enterNewPidNamespace() ? 0 : errno);
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        fail("waitpid");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return "";
    return std::string("no PID namespace can be made here: ")
           + (WIFEXITED(status) ? std::strerror(WEXITSTATUS(status)) : "the probe was killed");
}

Session::Session(const Setup& setup) : setup_(setup)
{
    fillStandardStreams();
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR)
        fail("ignore SIGPIPE");
    if (usesTerminal(setup)) {
        openTerminal(terminal_, slave_);
        setModes(slave_, setup);
        typeAhead();
    }
    if (usesSecondTerminal(setup))
        openTerminal(secondTerminal_, secondSlave_);
    Ends in = openInput(setup.in, setup.input, setup.fileStart);
    Ends out = openOutput(setup.out, setup.room);
    Ends err = openOutput(setup.err, setup.room);
    in.child = setup.in == Input::Terminal ? slave_ : in.child;
    if (setup.inputNonBlocking)
        setNonBlocking(in.child);
    if (setup.outputNonBlocking)
        setNonBlocking(out.child);
    if (hasInputCopy(setup.in))
        inputCopy_ = fcntl(in.child, F_DUPFD_CLOEXEC, 0);
    firstFound_ = describeTerminal(slave_);
    secondFound_ = describeTerminal(secondSlave_);
    Ends request;
    if (runsAsJob(setup) || setup.job == Job::SentToBackground) {
        request = makePipe();
        foregroundRequest_ = request.parent;
    }
    // An output's descriptor: its terminal's side, where it is on one.
    const auto outputEnd = [this](Output output, int otherwise) {
        return output == Output::Terminal         ? slave_
               : output == Output::SecondTerminal ? secondSlave_
                                                  : otherwise;
    };
    out.child = outputEnd(setup.out, out.child);
    err.child = outputEnd(setup.err, err.child);
    // What fits in the pipe or socket is there before the program starts.
    if (in.parent >= 0) {
        const ssize_t n = write(in.parent, setup.input.data(), setup.input.size());
        fed_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    startChild(in.child, out.child, err.child, request.child);
    input_ = in.parent;
    const bool toFile = setup.out == Output::File || setup.out == Output::FillsUp
                        || setup.out == Output::SizeLimited;
    (toFile ? file_ : output_) = out.parent;
    errors_ = err.parent;
    for (int* const fd : {&in.child, &out.child, &err.child, &request.child})
        if (*fd != slave_ && *fd != secondSlave_)
            closeFd(*fd);
}

void Session::startChild(int in, int out, int err, int foregroundRequest)
{
    const char* const program = programPath();
    const char* const emulatorCommand = emulator();
    std::vector<std::string> words = {"longdate"};
    if (emulatorCommand != nullptr)
        words = {emulatorCommand, program};
    words.insert(words.end(), setup_.arguments.begin(), setup_.arguments.end());
    std::vector<char*> argv(words.size() + 1, nullptr);
    std::transform(words.begin(), words.end(), argv.begin(),
                   [](std::string& word) { return &word[0]; });
    const bool asJob = runsAsJob(setup_);
    const bool forked = setup_.ownPidNamespace || asJob;
    Ends report;
    if (forked)
        report = reversed(makePipe());
    pid_ = fork();
    if (pid_ < 0)
        fail("fork");
    if (pid_ != 0) {
        closeFd(report.child);
        programPid_ = forked ? reportedPid(report.parent) : pid_;
        closeFd(report.parent);
        if (programPid_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            throw std::runtime_error("longdate's process did not start");
        }
        return;
    }
    const int controlling = setup_.controlling == Controlling::First    ? slave_
                            : setup_.controlling == Controlling::Second ? secondSlave_
                                                                        : -1;
    startSession(controlling);
    if (setup_.job == Job::Background || setup_.job == Job::SentToBackground)
        makeForegroundHolder(slave_, foregroundRequest);
    if (setup_.in == Input::ControllingTerminal)
        in = openControllingTerminal();
    if (setup_.out == Output::ControllingTerminal)
        out = openControllingTerminal();
    redirect(in, STDIN_FILENO);
    redirect(out, STDOUT_FILENO);
    redirect(err, STDERR_FILENO);
    if (setup_.out == Output::FillsUp || setup_.out == Output::SizeLimited)
        limitFileSize(setup_.room);
    setSignal(SIGXFSZ, setup_.out == Output::FillsUp ? SIG_IGN : SIG_DFL);
    setSignal(SIGPIPE, SIG_DFL);
    setSignal(SIGHUP, SIG_DFL);
    // As for a shell's foreground job, though the tests may have been started
    // with SIGINT ignored, as a script's `&` starts them.
    setSignal(SIGINT, SIG_DFL);
    if (setup_.job == Job::StartedInBackground)
        setSignal(SIGTTIN, SIG_DFL);
    for (const int signal : setup_.ignoredSignals)
        setSignal(signal, SIG_IGN);
    // A preload, such as a clock's under faketime, may open a file as the
    // program starts, which would take the descriptor left closed.
    if (setup_.in == Input::Closed || setup_.out == Output::Closed || setup_.err == Output::Closed)
        unsetenv("LD_PRELOAD");
    if (setup_.openFilesLimited && setenv("ASAN_OPTIONS", "detect_leaks=0", 1) != 0)
        _exit(126);
    if (setup_.noFileAtStart) {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
            _exit(126);
        limit.rlim_cur = 0;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            _exit(126);
    }
    for (std::string& variable : setup_.environment)
        if (putenv(&variable[0]) != 0)
            _exit(126);
    if (setup_.ownPidNamespace && !enterNewPidNamespace())
        _exit(126);
    // The holder of the foreground takes the request to go to the background.
    if (forked)
        forkProgram(report.child, setup_.job == Job::SentToBackground ? -1 : foregroundRequest,
                    asJob ? controlling : -1,
                    setup_.job == Job::Foreground || setup_.job == Job::SentToBackground);
    if (emulatorCommand != nullptr)
        execvp(emulatorCommand, argv.data());
    else
        execv(program, argv.data());
    _exit(127);
}

Session::~Session()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int* const fd : {&input_, &output_, &errors_, &file_, &inputCopy_, &foregroundRequest_,
                          &terminal_, &slave_, &secondTerminal_, &secondSlave_})
        closeFd(*fd);
}

void Session::type(const std::string& keys)
{
    std::size_t written = 0;
    while (written < keys.size()) {
        const ssize_t n = write(terminal_, keys.data() + written, keys.size() - written);
        if (n < 0 && errno != EINTR)
            fail("write to the terminal");
        if (n > 0)
            written += static_cast<std::size_t>(n);
    }
}

void Session::feed(const std::string& text)
{
    if (write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        fail("feed standard input");
}

bool Session::waitUntilInputTaken()
{
    const int input = inputCopy_ >= 0 ? inputCopy_ : slave_;
    return within([input] {
        int held = 0;
        return ioctl(input, FIONREAD, &held) == 0 && held == 0;
    });
}

bool Session::waitForScreen(const std::string& expected)
{
    return waitFor(terminal_, outcome_.screen, expected);
}

bool Session::waitForSecondScreen(const std::string& expected)
{
    return waitFor(secondTerminal_, outcome_.secondScreen, expected);
}

bool Session::waitForOutput(const std::string& expected)
{
    return waitFor(output_, outcome_.out, expected);
}

bool Session::waitUntilReading()
{
    const auto readsInput = [](const Arguments& arguments) { return arguments[0] == STDIN_FILENO; };
    // The program polls a non-blocking input, as ppoll where there is no
    // poll(2) (aarch64, under qemu too).
    const auto pollsOne = [](const Arguments& arguments) { return arguments[1] == 1; };
    return waitUntilBlockedIn({{SYS_read, readsInput},
#ifdef SYS_poll
                               {SYS_poll, pollsOne},
#endif
                               {SYS_ppoll, pollsOne}});
}

bool Session::waitUntilPollingWithNoTimeLimit()
{
    // poll(2)'s time-out is an int, negative for none; ppoll(2)'s a pointer,
    // null for none.
#ifdef SYS_poll
    const auto pollsOneForever = [](const Arguments& arguments) {
        return arguments[1] == 1 && static_cast<std::int32_t>(arguments[2]) < 0;
    };
#endif
    const auto ppollsOneForever = [](const Arguments& arguments) {
        return arguments[1] == 1 && arguments[2] == 0;
    };
    return waitUntilBlockedIn({
#ifdef SYS_poll
        {SYS_poll, pollsOneForever},
#endif
        {SYS_ppoll, ppollsOneForever}});
}

bool Session::waitUntilWriting()
{
    const auto writesOutput = [](const Arguments& arguments) {
        return arguments[0] == STDOUT_FILENO;
    };
    return waitUntilBlockedIn({{SYS_write, writesOutput}});
}

bool Session::waitUntilBlockedIn(std::initializer_list<Call> calls)
{
    const std::string proc = "/proc/" + std::to_string(programPid_);
    const Clock::time_point until = deadline();
    do {
        const char state = processState(proc);
        if (state == '\0' || state == 'Z')
            return false;
        // The system call that the program is blocked in and its arguments,
        // or "running".
        std::ifstream syscallFile(proc + "/syscall");
        std::string line;
        if (!std::getline(syscallFile, line))  // a sleep would not do: it may come before the read
            throw std::runtime_error("cannot read " + proc
                                     + "/syscall, so cannot tell when longdate waits in a read");
        std::istringstream fields(line);
        long number = -1;
        Arguments arguments{};
        const auto isThisOne = [&](const Call& call) {
            return number == call.number && call.matches(arguments);
        };
        if (fields >> number >> std::hex >> arguments[0] >> arguments[1] >> arguments[2]
            && std::any_of(calls.begin(), calls.end(), isThisOne))
            return true;
    } while (poll(nullptr, 0, 1) == 0 && msLeft(until) > 0);
    return false;
}

void Session::resetInput()
{
    const std::string unread = "unread";
    if (write(inputCopy_, unread.data(), unread.size()) != static_cast<ssize_t>(unread.size()))
        fail("write to the socket's peer");
    closeFd(input_);
}

unsigned long long Session::limitOpenFiles(unsigned long long soft)
{
    rlimit limit{};
    if (prlimit(programPid_, RLIMIT_NOFILE, nullptr, &limit) != 0)
        fail("read longdate's open-file limit");
    const rlim_t replaced = limit.rlim_cur;
    limit.rlim_cur = soft;
    if (prlimit(programPid_, RLIMIT_NOFILE, &limit, nullptr) != 0)
        fail("set longdate's open-file limit");
    return replaced;
}

long long Session::inputOffset() const
{
    return lseek(inputCopy_, 0, SEEK_CUR);
}

void Session::setEcho(bool on)
{
    changeSettings(slave_,
                   [on](termios& settings) { setLocalModes(settings, ECHO, on ? ECHO : 0U); });
    firstFound_ = describeTerminal(slave_);
}

void Session::hangUp()
{
    closeFd(terminal_);
}

void Session::hangUpSecond()
{
    closeFd(secondTerminal_);
}

bool Session::stop()
{
    kill(programPid_, SIGSTOP);
    return waitUntilStopped();
}

bool Session::waitUntilStopped()
{
    return waitForState([](char state) { return state == 'T'; });
}

bool Session::waitForState(bool (*wanted)(char state))
{
    const std::string proc = "/proc/" + std::to_string(programPid_);
    return within([&proc, wanted] { return wanted(processState(proc)); });
}

void Session::resume()
{
    kill(programPid_, SIGCONT);
}

bool Session::sendToBackground()
{
    const char byte = 0;
    if (write(foregroundRequest_, &byte, 1) != 1)
        fail("ask for the foreground");
    return waitUntilInTheBackground();
}

bool Session::waitUntilInTheBackground()
{
    return within([this] {
        const pid_t foreground = tcgetpgrp(terminal_);
        return foreground > 0 && foreground != programPid_;
    });
}

bool Session::waitUntilEnded()
{
    return waitForState([](char state) { return state == 'Z' || state == '\0'; });
}

bool Session::bringToForeground()
{
    const char byte = 0;
    if (write(foregroundRequest_, &byte, 1) != 1)
        fail("ask for the foreground");
    return within([this] { return tcgetpgrp(terminal_) == programPid_; });
}

void Session::typeAhead()
{
    if (setup_.typedAhead.empty())
        return;
    type(setup_.typedAhead);
    if (!waitForScreen(echoOf(setup_, setup_.typedAhead)))
        throw std::runtime_error("the terminal did not echo what was typed ahead: \""
                                 + escaped(outcome_.screen) + "\"");
}

// Once the program has ended.  What it wrote last may still be on its way
// through a terminal: a read that finds nothing waits for that first.  A
// terminal hangs up when the test's side closes, so that side closes last;
// one that the test hung up has no settings left to compare.
void Session::lookAtTerminals()
{
    for (const auto& [master, shown] : {std::pair<int, std::string*>{terminal_, &outcome_.screen},
                                        {secondTerminal_, &outcome_.secondScreen}})
        if (master >= 0 && fcntl(master, F_SETFL, O_NONBLOCK) == 0)
            readAll(master, *shown);
    if (slave_ >= 0)
        readHeld(slave_, outcome_.leftOnTerminal);
    noteChanges(terminal_, slave_, firstFound_, outcome_.terminalChanges);
    noteChanges(secondTerminal_, secondSlave_, secondFound_, outcome_.terminalChanges);
    for (int* const fd : {&slave_, &terminal_, &secondSlave_, &secondTerminal_})
        closeFd(*fd);
}

Outcome Session::finish()
{
    const Clock::time_point until = deadline();
    // Readable once the program has ended.  (glibc 2.36's <sys/pidfd.h> lacks
    // C linkage, hence the system call by number.)
    int ended = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (ended < 0)
        fail("pidfd_open");
    bool finished = true;
    while (ended >= 0 || output_ >= 0 || errors_ >= 0) {
        if (input_ >= 0 && fed_ == setup_.input.size() && setup_.in == Input::Pipe)
            closeFd(input_);
        const bool feeding = input_ >= 0 && fed_ < setup_.input.size();
        pollfd fds[] = {{feeding ? input_ : -1, POLLOUT, 0},
                        {output_, POLLIN, 0},
                        {errors_, POLLIN, 0},
                        {terminal_, POLLIN, 0},
                        {secondTerminal_, POLLIN, 0},
                        {ended, POLLIN, 0}};
        const int ready = poll(fds, 6, msLeft(until));
        if (ready == 0) {
            finished = false;
            break;
        }
        if (ready < 0 && errno != EINTR)
            fail("poll");
        if (fds[0].revents != 0) {
            const ssize_t n = write(input_, setup_.input.data() + fed_, setup_.input.size() - fed_);
            if (n > 0)
                fed_ += static_cast<std::size_t>(n);
            else if (errno == EPIPE)
                closeFd(input_);
        }
        int* const sources[] = {&output_, &errors_, &terminal_, &secondTerminal_};
        std::string* const sinks[] = {&outcome_.out, &outcome_.err, &outcome_.screen,
                                      &outcome_.secondScreen};
        for (int i = 0; i < 4; ++i) {
            int& source = *sources[i];
            if (fds[i + 1].revents != 0 && !readSome(source, *sinks[i]))
                closeFd(source);
        }
        if (fds[5].revents != 0) {
            closeFd(ended);
            lookAtTerminals();
        }
    }
    closeFd(ended);
    int status = 0;
    const bool exited = reap(pid_, finished ? until : Clock::now(), status);
    pid_ = -1;
    outcome_.timedOut = !finished || !exited;
    closeFd(input_);
    if (file_ >= 0)
        outcome_.out = readFile(file_);
    if (inputCopy_ >= 0) {
        outcome_.inputFlags = fcntl(inputCopy_, F_GETFL);
        readHeld(inputCopy_, outcome_.leftUnread);
    }
    if (setup_.out == Output::Clogged)
        outcome_.out.erase(0, clogPage - setup_.room);
    if (WIFEXITED(status))
        outcome_.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome_.signal = WTERMSIG(status);
    return outcome_;
}

Outcome run(const Setup& setup)
{
    return Session(setup).finish();
}

std::string escaped(const std::string& text)
{
    std::string result;
    for (const char c : text) {
        if (c == '\n')
            result += "\\n";
        else if (c == '\r')
            result += "\\r";
        else if (c == '\\')
            result += "\\\\";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            const char* const digits = "0123456789abcdef";
            result += "\\x";
            result += digits[(c >> 4) & 0xf];
            result += digits[c & 0xf];
        } else {
            result += c;
        }
    }
    return result;
}

}  // namespace harness
