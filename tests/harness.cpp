#include "harness.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe makePipe()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        fail("pipe2");
    return {fds[0], fds[1]};
}

void closeFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// In the child: the given descriptor becomes target, or target is closed.
void redirect(int fd, int target)
{
    if (fd < 0)
        close(target);
    else if (dup2(fd, target) < 0)
        _exit(126);
}

// In the child: writes past room bytes fail with EFBIG instead of raising SIGXFSZ.
void limitFileSize(std::size_t room)
{
    const rlimit limit = {room, room};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(126);
    std::signal(SIGXFSZ, SIG_IGN);
}

std::string readAll(int fd)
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

[[noreturn]] void execLongdate()
{
    std::signal(SIGPIPE, SIG_DFL);
    execl(LONGDATE_PATH, "longdate", static_cast<char*>(nullptr));
    _exit(127);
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

// Feeds the input and reads both outputs until the program closes them.
// Returns false if the time ran out first.
bool exchange(const Setup& setup, int& inFd, int& outFd, int& errFd, Outcome& outcome,
              Clock::time_point until)
{
    std::size_t written = 0;
    if (inFd >= 0)
        fcntl(inFd, F_SETFL, O_NONBLOCK);
    while (outFd >= 0 || errFd >= 0) {
        if (inFd >= 0 && written == setup.input.size() && setup.in == Input::Pipe)
            closeFd(inFd);
        const bool feeding = inFd >= 0 && written < setup.input.size();
        pollfd fds[3] = {{feeding ? inFd : -1, POLLOUT, 0}, {outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        const int ready = poll(fds, 3, msLeft(until));
        if (ready == 0)
            return false;
        if (ready < 0 && errno != EINTR)
            fail("poll");
        if (fds[0].revents != 0) {
            const ssize_t n =
                write(inFd, setup.input.data() + written, setup.input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            else if (errno == EPIPE)
                closeFd(inFd);
        }
        std::string* const sinks[] = {&outcome.out, &outcome.err};
        int* const sources[] = {&outFd, &errFd};
        for (int i = 0; i < 2; ++i) {
            if (fds[i + 1].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(*sources[i], buffer, sizeof buffer);
            if (n > 0)
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            else
                closeFd(*sources[i]);
        }
    }
    return true;
}

// The two ends of the program's standard input or output: the program's, and
// the test's (-1 where the test keeps none).
struct Ends {
    int child = -1;
    int parent = -1;
};

Ends openInput(Input in)
{
    if (in == Input::Pipe || in == Input::OpenPipe) {
        const Pipe p = makePipe();
        return {p.read, p.write};
    }
    if (in == Input::Directory)
        return {open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC), -1};
    return {};
}

Ends openOutput(Output out)
{
    if (out == Output::Captured || out == Output::Broken) {
        const Pipe p = makePipe();
        if (out == Output::Captured)
            return {p.write, p.read};
        close(p.read);
        return {p.write, -1};
    }
    if (out == Output::Full)
        return {open("/dev/full", O_WRONLY | O_CLOEXEC), -1};
    if (out == Output::FillsUp) {
        const int file = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (file < 0)
            fail("open a temporary file");
        return {file, -1};
    }
    return {};
}

}  // namespace

Outcome run(const Setup& setup)
{
    fillStandardStreams();
    std::signal(SIGPIPE, SIG_IGN);
    Ends in = openInput(setup.in);
    Ends out = openOutput(setup.out);
    Pipe err = makePipe();
    const pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        redirect(in.child, STDIN_FILENO);
        redirect(out.child, STDOUT_FILENO);
        redirect(err.write, STDERR_FILENO);
        if (setup.out == Output::FillsUp)
            limitFileSize(setup.room);
        execLongdate();
    }
    // A file on standard output is read once the program has ended, not polled.
    const int file = setup.out == Output::FillsUp ? dup(out.child) : -1;
    closeFd(in.child);
    closeFd(out.child);
    closeFd(err.write);

    Outcome outcome;
    const Clock::time_point until = deadline();
    const bool finished = exchange(setup, in.parent, out.parent, err.read, outcome, until);
    int status = 0;
    const bool exited = reap(pid, finished ? until : Clock::now(), status);
    outcome.timedOut = !finished || !exited;
    closeFd(in.parent);
    closeFd(out.parent);
    closeFd(err.read);
    if (file >= 0) {
        outcome.out = readAll(file);
        close(file);
    }
    if (WIFEXITED(status))
        outcome.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    return outcome;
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
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(c));
            result += code;
        } else {
            result += c;
        }
    }
    return result;
}

Terminal::Terminal()
{
    fillStandardStreams();
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0)
        fail("forkpty");
    if (pid_ == 0)
        execLongdate();
    fcntl(master_, F_SETFD, FD_CLOEXEC);
}

Terminal::~Terminal()
{
    if (pid_ > 0) {
        int status = 0;
        reap(pid_, Clock::now(), status);
    }
    closeFd(master_);
}

void Terminal::type(const std::string& keys)
{
    std::size_t written = 0;
    while (written < keys.size()) {
        const ssize_t n = write(master_, keys.data() + written, keys.size() - written);
        if (n < 0 && errno != EINTR)
            fail("write to the terminal");
        if (n > 0)
            written += static_cast<std::size_t>(n);
    }
}

bool Terminal::waitForScreen(const std::string& expected)
{
    const Clock::time_point until = deadline();
    while (screen_.size() < expected.size() && expected.compare(0, screen_.size(), screen_) == 0) {
        pollfd fd = {master_, POLLIN, 0};
        if (poll(&fd, 1, msLeft(until)) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0)
            break;  // the program has gone and the terminal has hung up
        screen_.append(buffer, static_cast<std::size_t>(n));
    }
    return screen_ == expected;
}

int Terminal::waitForExit()
{
    int status = 0;
    const bool exited = reap(pid_, deadline(), status);
    pid_ = -1;
    return exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace harness
