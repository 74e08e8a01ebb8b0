// Runs the built longdate as a user would: through pipes and files, or at a
// pseudo-terminal.  Every wait is bounded, so a hung program fails a test
// rather than hanging it.
#ifndef LONGDATE_TESTS_HARNESS_HPP
#define LONGDATE_TESTS_HARNESS_HPP

#include <cstddef>
#include <string>

#include <sys/types.h>

namespace harness {

// How long any one wait may take before the program counts as hung.
constexpr int timeoutMs = 10000;

enum class Input {
    Pipe,       // a pipe fed with the text, then closed
    OpenPipe,   // a pipe fed with the text and left open until the program ends
    Directory,  // the root directory, which cannot be read
    Closed,
};

enum class Output {
    Captured,  // a pipe, read to the end
    Full,      // /dev/full
    Closed,
    Broken,   // a pipe whose reading end is already closed
    FillsUp,  // a file that takes only `room` bytes, like a disk that fills
};

struct Setup {
    std::string input;
    Input in = Input::Pipe;
    Output out = Output::Captured;
    std::size_t room = 0;
};

struct Outcome {
    std::string out;  // what the pipe or file on standard output received
    std::string err;
    int exitStatus = -1;  // -1 unless the program exited
    int signal = 0;       // the signal that ended the program, if one did
    bool timedOut = false;
};

Outcome run(const Setup& setup);

// Text with control characters spelt out, for failure messages.
std::string escaped(const std::string& text);

// longdate at a pseudo-terminal of default settings, which echoes what is
// typed and shows line ends as "\r\n".
class Terminal {
public:
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void type(const std::string& keys);
    // Reads until the screen holds exactly what is expected so far; false if
    // it differs or the time runs out.
    bool waitForScreen(const std::string& expected);
    // The exit status, or -1 if the program did not exit in time.
    int waitForExit();
    const std::string& screen() const { return screen_; }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::string screen_;
};

}  // namespace harness

#endif
