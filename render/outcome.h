// What becomes of a render and of each of its steps: a status and the one line that tells it,
// and the renderer's exit codes, one for each status. Every step of the renderer that can fail
// says so with a RenderOutcome.
#pragma once

#include <cstring>
#include <string>

enum RenderStatus {
    renderDone,
    // Any failure: the message says what failed.
    renderFailed,
    // Writing the frame stream failed: its reader went away. Where the reader is the renderer's
    // own (ffmpeg, the parent of a drawing process), the reader's own reason tells more.
    streamWriteFailed,
    // SIGINT or SIGTERM arrived.
    renderInterrupted,
    // The command line asks for nothing the renderer can do: the message says what is wrong.
    renderUsageError,
    // Everything asked for was done, and the flash check found the frames unsafe to watch.
    flashCheckFailed,
};

struct RenderOutcome {
    RenderStatus status = renderDone;
    std::string message;
};

// Exit codes of the renderer and of its drawing processes.
const int doneExit = 0;
const int failureExit = 1;
const int usageExit = 2;
const int flashFailedExit = 3;
const int interruptedExit = 130;

inline RenderOutcome renderOk() {
    return RenderOutcome{};
}

inline RenderOutcome renderFailure(const std::string& message) {
    return RenderOutcome{renderFailed, message};
}

inline RenderOutcome usageFailure(const std::string& message) {
    return RenderOutcome{renderUsageError, message};
}

inline RenderOutcome renderInterruption() {
    return RenderOutcome{renderInterrupted, "interrupted"};
}

// A failed write of the frame stream, with the reason errno gave.
inline RenderOutcome streamWriteFailure(int error) {
    return RenderOutcome{streamWriteFailed,
                         std::string("cannot write the stream: ") + std::strerror(error)};
}

inline int exitCodeFor(RenderStatus status) {
    switch (status) {
    case renderDone:
        return doneExit;
    case renderInterrupted:
        return interruptedExit;
    case renderUsageError:
        return usageExit;
    case flashCheckFailed:
        return flashFailedExit;
    case renderFailed:
    case streamWriteFailed:
        break;
    }
    return failureExit;
}

// The status a drawing process ended with, from its exit code.
inline RenderStatus statusForExit(int code) {
    return code == doneExit          ? renderDone
           : code == interruptedExit ? renderInterrupted
                                     : renderFailed;
}
