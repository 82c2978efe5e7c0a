// ffmpeg as the renderer's video encoder: found on PATH, started with posix_spawn and an
// argument vector, fed the YUV4MPEG2 stream on a pipe.
#include "render/video.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

// Builds ffmpeg command lines, runs them as child processes and judges how they ended. A caller
// starts one of the two encoders, writes its frames to the stream it gets back and ends with
// finishVideoEncoder, which needs both that stream and the pid. The two start functions differ in
// their arguments and share startEncoder, which owns both pipe ends until it hands the write end
// over as a FILE.
extern char** environ;

namespace {

// Most players want 4:2:0 in limited range; the stream itself is 4:4:4 in full range.
const char* const videoFilter = "scale=out_range=tv,format=yuv420p";
// FFV1 version 3: slices coded apart (so ffmpeg's threads share a frame) with a CRC each.
const char* const ffv1Level = "3";
const char* const ffv1Slices = "4";

// stat follows symbolic links, so a link to a program counts. The regular-file test is needed
// because directories carry the execute bit too.
bool isExecutableFile(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

// The remainder is padded to three digits: 5007 becomes "5.007", where an unpadded one would read
// "5.7".
std::string secondsText(int32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%03d", ms / 1000, ms % 1000);
    return text;
}

// Starts ffmpeg with args (args[0] the program) and its standard input a pipe from *stream.
// No shell is involved: every argument is passed as it is.
RenderOutcome startEncoder(std::vector<std::string> args, FILE** stream, pid_t* pid) {
    // These pointers reach into the strings of args, so args must stay unchanged until posix_spawn
    // has returned.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(&arg[0]);
    }
    argv.push_back(nullptr);
    const std::string& encoder = args[0];
    int fds[2];
    // Close-on-exec keeps the write end out of ffmpeg, which would otherwise hold its own input
    // open and never see it end. The dup2 below makes a descriptor 0 without that flag.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return renderFailure(std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    int spawned = posix_spawn(pid, encoder.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's read end closed, writing fails once ffmpeg is gone instead of blocking on
    // a full pipe.
    close(fds[0]);
    // posix_spawn returns the error number itself, hence strerror(spawned) and not errno.
    if (spawned != 0) {
        close(fds[1]);
        return renderFailure("cannot start " + encoder + ": " + std::strerror(spawned));
    }
    *stream = fdopen(fds[1], "wb");
    if (*stream == nullptr) {
        close(fds[1]);
        return renderFailure(std::string("cannot write to ffmpeg: ") + std::strerror(errno));
    }
    return renderOk();
}

} // namespace

std::string findOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The test is <= so that an empty last entry gets its turn: "/usr/bin:" has 9 characters,
    // start becomes 9, and the empty directory is tried as ".".
    while (start <= directories.size()) {
        size_t end = directories.find(':', start);
        if (end == std::string::npos) {
            end = directories.size();
        }
        std::string directory = directories.substr(start, end - start);
        std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

RenderOutcome startVideoEncoder(const std::string& encoder, const std::string& trackPath,
                                int32_t fromMs, const std::string& outputPath, FILE** stream,
                                pid_t* pid) {
    // Input 0 is the pipe and input 1 the track; -ss stands before the second -i, so it seeks in
    // the track alone. -nostdin keeps ffmpeg from taking frame bytes for keyboard commands.
    return startEncoder(
        {encoder, "-hide_banner", "-loglevel", "error",   "-nostdin", "-y",
         "-f",    "yuv4mpegpipe", "-i",        "pipe:0",  "-ss",      secondsText(fromMs),
         "-i",    trackPath,      "-map",      "0:v:0",   "-map",     "1:a:0",
         "-vf",   videoFilter,    "-shortest", outputPath},
        stream, pid);
}

RenderOutcome startSegmentEncoder(const std::string& encoder, const std::string& outputPath,
                                  FILE** stream, pid_t* pid) {
    return startEncoder({encoder,   "-hide_banner", "-loglevel", "error",   "-nostdin", "-y",
                         "-f",      "yuv4mpegpipe", "-i",        "pipe:0",  "-map",     "0:v:0",
                         "-c:v",    "ffv1",         "-level",    ffv1Level, "-g",       "1",
                         "-slices", ffv1Slices,     "-slicecrc", "1",       "-f",       "matroska",
                         outputPath},
                        stream, pid);
}

RenderOutcome finishVideoEncoder(FILE* stream, pid_t pid) {
    // Closing comes before waiting: it flushes the last bytes and gives ffmpeg its end of input,
    // without which both sides would wait forever.
    bool written = std::fclose(stream) == 0;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return renderFailure(std::string("lost ffmpeg: ") + std::strerror(errno));
        }
    }
    // ffmpeg's own status is reported ahead of a failed close, since its early exit can be what
    // broke the pipe.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return renderFailure(
            WIFEXITED(status) ? "ffmpeg failed with status " + std::to_string(WEXITSTATUS(status))
                              : "ffmpeg was stopped by signal " + std::to_string(WTERMSIG(status)));
    }
    if (!written) {
        return renderFailure("the stream to ffmpeg was cut short");
    }
    return renderOk();
}
