// Process and file helpers of the renderer's tests.
#include "tests/render/run_renderer.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/pngtex/png_write.h"

extern char** environ;

namespace {

const int cardSide = 64;

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) {
        result.push_back(&s[0]);
    }
    result.push_back(nullptr);
    return result;
}

pid_t spawnIn(const std::vector<std::string>& args, const std::string& cwd,
              const std::vector<std::string>& environment, int errFd) {
    std::vector<std::string> argv = {LANTERNFALL_RENDER_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    // The test's environment, with the entries given replacing those of the same name.
    std::vector<std::string> envp = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string name(*entry, std::strcspn(*entry, "="));
        bool replaced = false;
        for (const std::string& given : environment) {
            replaced = replaced || given.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!replaced) {
            envp.push_back(*entry);
        }
    }
    std::vector<char*> argvPointers = pointers(argv), envPointers = pointers(envp);
    const std::string outPath = cwd + "/.stdout", errPath = cwd + "/.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (errFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, argvPointers[0], &actions, nullptr, argvPointers.data(),
                              envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << "cannot start " << LANTERNFALL_RENDER_BIN;
    return spawned == 0 ? pid : -1;
}

} // namespace

std::string makeScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/lf-render-test-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch directory";
    }
    return pattern;
}

void removeTree(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        for (const std::string& name : listDir(path)) {
            removeTree(path + "/" + name);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

int waitStatus(pid_t pid) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

pid_t startRenderer(const std::vector<std::string>& args, const std::string& cwd, int errFd) {
    return spawnIn(args, cwd, {}, errFd);
}

RunResult runRenderer(const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& environment) {
    RunResult result;
    result.status = waitStatus(spawnIn(args, cwd, environment, -1));
    result.out = readFile(cwd + "/.stdout");
    result.err = readFile(cwd + "/.stderr");
    unlink((cwd + "/.stdout").c_str());
    unlink((cwd + "/.stderr").c_str());
    return result;
}

Picture readPicture(const std::string& path) {
    Picture picture;
    std::string error;
    if (!pngReadRgb(path.c_str(), &picture.width, &picture.height, &picture.rgb, &error)) {
        ADD_FAILURE() << error;
    }
    return picture;
}

void writeCardPicture(const std::string& path, const uint8_t topColour[3],
                      const uint8_t bottomColour[3]) {
    std::vector<uint8_t> rgb(cardSide * cardSide * 3);
    for (int y = 0; y < cardSide; ++y) {
        for (int x = 0; x < cardSide; ++x) {
            for (int c = 0; c < 3; ++c) {
                rgb[(y * cardSide + x) * 3 + c] = y < cardSide / 2 ? topColour[c] : bottomColour[c];
            }
        }
    }
    std::string error;
    ASSERT_EQ(pngWriteRgb(path.c_str(), cardSide, cardSide, rgb.data(), &error), 1) << error;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

bool fileExists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

std::vector<std::string> listDir(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}
