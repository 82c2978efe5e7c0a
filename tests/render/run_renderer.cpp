// The renderer as a process of the tests: started with the test's environment and chosen
// entries, its output in files of its working directory; the pictures it writes read back.
#include "tests/render/run_renderer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/pngtex/png_write.h"

namespace {

pid_t spawnIn(const std::vector<std::string>& args, const std::string& cwd,
              const std::vector<std::string>& environment, int errFd) {
    ProgramRun run;
    run.argv = {LANTERNFALL_RENDER_BIN};
    run.argv.insert(run.argv.end(), args.begin(), args.end());
    run.cwd = cwd;
    run.environment = environment;
    run.outPath = ".stdout";
    run.errPath = ".stderr";
    run.errFd = errFd;
    const pid_t pid = startProgram(run);
    EXPECT_NE(pid, -1) << "cannot start " << LANTERNFALL_RENDER_BIN;
    return pid;
}

} // namespace

pid_t startRenderer(const std::vector<std::string>& args, const std::string& cwd, int errFd) {
    return spawnIn(args, cwd, {}, errFd);
}

RunResult runRenderer(const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& environment) {
    RunResult result;
    result.status = waitProgram(spawnIn(args, cwd, environment, -1));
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
