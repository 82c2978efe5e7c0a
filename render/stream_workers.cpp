// Drawing processes of a stream: worker k draws frames k, k + n, k + 2n, ... of the range and
// sends each as a whole y4m frame down its own pipe; the parent takes them round-robin, so the
// stream comes out in frame order, and shows the progress. A worker that fails sends its
// reason down a shared error pipe, from which the parent reports the first; one that finds its
// pipe closed (the parent stopped) just ends.
#include "render/stream_workers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/frame_clock.h"
#include "render/progress.h"
#include "render/show_frames.h"
#include "render/y4m.h"

namespace {

const int maxStreamWorkers = 8;
const size_t pipeBufferBytes = 1 << 20;
// The kernel buffer of each frame pipe: the most an unprivileged process may ask for by default
// (/proc/sys/fs/pipe-max-size), 16 times the default 64 KiB, so that a frame of 800 x 600
// (1.44 MB) crosses in two writes and wake-ups rather than 23.
const int framePipeBytes = 1 << 20;

struct Worker {
    pid_t pid;
    int readFd;
};

// One line, written at once (shorter than PIPE_BUF, so lines of workers never mix).
void sendError(int errorFd, const std::string& error) {
    const std::string line = error.substr(0, 500) + "\n";
    ssize_t written = write(errorFd, line.data(), line.size());
    (void)written; // nothing more to do if even this fails
}

// The first line sent down the error pipe, once every worker has ended.
std::string firstError(int errorFd) {
    std::string errors;
    char buffer[4096];
    for (ssize_t n; (n = read(errorFd, buffer, sizeof buffer)) > 0;) {
        errors.append(buffer, static_cast<size_t>(n));
    }
    return errors.substr(0, errors.find('\n'));
}

// Body of worker index of count: never returns.
[[noreturn]] void runWorker(const RangePlan& plan, int width, int height, int index, int count,
                            int writeFd, int errorFd, const std::vector<Worker>& started,
                            int outputFd, const volatile std::sig_atomic_t* interrupted) {
    for (const Worker& other : started) {
        close(other.readFd);
    }
    if (outputFd > STDERR_FILENO) {
        close(outputFd); // the stream is the parent's; an inherited copy would keep it open
    }
    // Each process draws on one core; llvmpipe's own threads would only compete with the others.
    setenv("LP_NUM_THREADS", "0", 0);
    const RenderOutcome opened = openShowFrames(width, height);
    if (opened.status != renderDone) {
        sendError(errorFd, opened.message);
        _exit(failureExit);
    }
    FILE* pipeStream = fdopen(writeFd, "wb");
    std::setvbuf(pipeStream, nullptr, _IOFBF, pipeBufferBytes);
    RangePlan mine = plan;
    mine.first = index;
    mine.stride = count;
    mine.progressBar = false;
    const FrameSink sink{y4mStreamSink, pipeStream, std::string(), width, height, nullptr};
    RenderOutcome drawn = renderRange(mine, sink, interrupted);
    if (drawn.status == renderDone && std::fflush(pipeStream) != 0) {
        drawn.status = streamWriteFailed;
    }
    closeShowFrames();
    // The parent stopped reading: it knows why, and tells it.
    if (drawn.status == renderFailed) {
        sendError(errorFd, drawn.message);
    }
    _exit(exitCodeFor(drawn.status));
}

RenderOutcome startWorkers(const RangePlan& plan, int width, int height, int count, int outputFd,
                           int errorFd, const volatile std::sig_atomic_t* interrupted,
                           std::vector<Worker>* workers) {
    for (int k = 0; k < count; ++k) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return renderFailure(std::string("cannot make a pipe: ") + std::strerror(errno));
        }
        fcntl(fds[0], F_SETPIPE_SZ, framePipeBytes); // where refused, the default buffer serves
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            runWorker(plan, width, height, k, count, fds[1], errorFd, *workers, outputFd,
                      interrupted);
        }
        close(fds[1]);
        if (pid < 0) {
            const int forkError = errno;
            close(fds[0]);
            return renderFailure(std::string("cannot start a drawing process: ") +
                                 std::strerror(forkError));
        }
        workers->push_back(Worker{pid, fds[0]});
    }
    return renderOk();
}

// Reads exactly size bytes; 0 on end of file or error.
int readWhole(int fd, uint8_t* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return 0;
        }
        got += static_cast<size_t>(n);
    }
    return 1;
}

enum FrameMove { frameMoved, frameInputEnded, frameOutputFailed };

// Moves one frame of frameBytes from a worker's pipe to the output without passing it through
// this process's memory (splice). Where the output takes no splice (a terminal, a file opened
// for appending, ...), *splicing is cleared and the rest goes through buffer instead, as every
// frame after it does. On frameOutputFailed, *writeErrno says why.
FrameMove spliceFrame(int from, int to, size_t frameBytes, std::vector<uint8_t>* buffer,
                      bool* splicing, int* writeErrno) {
    size_t moved = 0;
    while (*splicing && moved < frameBytes) {
        const ssize_t n = splice(from, nullptr, to, nullptr, frameBytes - moved, SPLICE_F_MORE);
        if (n > 0) {
            moved += static_cast<size_t>(n);
        } else if (n == 0) {
            return frameInputEnded;
        } else if (errno == EINVAL) {
            *splicing = false;
        } else if (errno != EINTR) {
            *writeErrno = errno;
            return frameOutputFailed;
        }
    }
    if (moved == frameBytes) {
        return frameMoved;
    }
    const size_t rest = frameBytes - moved;
    if (!readWhole(from, buffer->data(), rest)) {
        return frameInputEnded;
    }
    for (size_t written = 0; written < rest;) {
        const ssize_t n = write(to, buffer->data() + written, rest - written);
        if (n < 0 && errno != EINTR) {
            *writeErrno = errno;
            return frameOutputFailed;
        }
        written += n > 0 ? static_cast<size_t>(n) : 0;
    }
    return frameMoved;
}

// Closes the pipes, stops workers that are still drawing when the stream did not complete,
// and returns the first failing worker's exit status (0 when all succeeded).
int endWorkers(const std::vector<Worker>& workers, bool complete) {
    for (const Worker& worker : workers) {
        close(worker.readFd);
        if (!complete) {
            kill(worker.pid, SIGTERM);
        }
    }
    int failed = 0;
    for (const Worker& worker : workers) {
        int status = 0;
        while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
        }
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : failureExit;
        if (failed == 0 && code != 0) {
            failed = code;
        }
    }
    return failed;
}

} // namespace

int streamWorkerCount(int64_t frameCount) {
    const long cores = usableCores();
    const long count = cores > maxStreamWorkers ? maxStreamWorkers : cores;
    return static_cast<int>(count < frameCount ? count : frameCount);
}

RenderOutcome streamRangeInWorkers(const RangePlan& plan, int width, int height, int workers,
                                   FILE* stream, FlashCheck* flash,
                                   const volatile std::sig_atomic_t* interrupted) {
    if (stream != nullptr) {
        std::fflush(stream);
    }
    int errorFds[2];
    if (pipe2(errorFds, O_CLOEXEC) != 0) {
        return renderFailure(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    preloadShowFrames();
    std::vector<Worker> started;
    const RenderOutcome startedAll =
        startWorkers(plan, width, height, workers, stream != nullptr ? fileno(stream) : -1,
                     errorFds[1], interrupted, &started);
    close(errorFds[1]);
    if (startedAll.status != renderDone) {
        endWorkers(started, false);
        close(errorFds[0]);
        return startedAll;
    }
    const std::string header = y4mHeader(width, height, plan.fps);
    bool written =
        stream == nullptr || std::fwrite(header.data(), 1, header.size(), stream) == header.size();
    int writeErrno = errno;
    // Without a flash check this process never needs a frame's bytes: they go from the workers'
    // pipes to the output by splice, which takes the copy through this process away (it made
    // the merge as busy as a drawing process where frames are quick to draw).
    bool splicing = stream != nullptr && flash == nullptr;
    if (splicing && std::fflush(stream) != 0) {
        written = false;
        writeErrno = errno;
    }
    std::vector<uint8_t> frame(static_cast<size_t>(y4mFrameBytes(width, height)));
    Progress progress;
    startProgress(&progress, plan.count);
    int64_t done = 0;
    for (; written && done < plan.count && !*interrupted; ++done) {
        const int from = started[done % workers].readFd;
        if (stream != nullptr && flash == nullptr) {
            const FrameMove moved =
                spliceFrame(from, fileno(stream), frame.size(), &frame, &splicing, &writeErrno);
            if (moved == frameInputEnded) {
                break;
            }
            written = moved == frameMoved;
            showProgress(&progress, done + 1);
            continue;
        }
        if (!readWhole(from, frame.data(), frame.size())) {
            break;
        }
        written =
            stream == nullptr || std::fwrite(frame.data(), 1, frame.size(), stream) == frame.size();
        writeErrno = errno;
        if (flash != nullptr && written) {
            checkFlashYuv444Frame(flash, frame.data() + sizeof y4mFrameMarker - 1,
                                  int64_t(rangeFrameMs(plan.fromMs, done, plan.fps)) * 1000);
        }
        showProgress(&progress, done + 1);
    }
    endProgress(&progress);
    const bool complete = done == plan.count && written;
    const int workerStatus = endWorkers(started, complete);
    const std::string workerError = firstError(errorFds[0]);
    close(errorFds[0]);
    if (complete && workerStatus == 0) {
        return renderOk();
    }
    if (*interrupted) {
        return renderInterruption();
    }
    if (!written) {
        return streamWriteFailure(writeErrno);
    }
    const RenderStatus status = workerStatus != 0 ? statusForExit(workerStatus) : renderFailed;
    return RenderOutcome{status,
                         !workerError.empty() ? workerError : "a drawing process ended early"};
}
