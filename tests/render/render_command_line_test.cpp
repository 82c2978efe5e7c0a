// The renderer's command line: usage errors (status 2), help and version, and failures
// (status 1), each told in one line with nothing written under the output's name.
#include <gtest/gtest.h>

#include "tests/render/render_fixture.h"

namespace {

// Runs the renderer as a separate program and judges it by exit status, standard output and
// standard error. The error tests walk a table of argument lists, each with a piece of the message
// it must produce: status 2 for usage errors, 1 for failures. Runs start in the scratch directory
// that RenderTest fills before each test, so relative output names land there. After each table
// the directory is searched for leftovers, which covers the cases of that table together.
struct UsageCase {
    std::vector<std::string> args;
    const char* message;
};

TEST_F(RenderTest, UsageErrorsExitTwoWithOneLineAndWriteNothing) {
    // The piece of message tells which check refused the arguments, so a list turned down for
    // another reason fails its case.
    const UsageCase cases[] = {
        {{}, "say where the frames go"},
        {{"--png", "x.png"}, "--png needs --at"},
        {{"--at", "10", "--y4m", "x.y4m"}, "--at goes with --png"},
        {{"--at", "-5", "--png", "x.png"}, "--at wants whole milliseconds"},
        {{"--at", "10ms", "--png", "x.png"}, "--at wants whole milliseconds"},
        {{"--from", "5000", "--to", "4000", "--y4m", "x.y4m"}, "is after --to"},
        {{"--fps", "0", "--y4m", "x.y4m"}, "--fps wants a whole number"},
        {{"--size", "800", "--at", "1", "--png", "x.png"}, "--size wants WxH"},
        {{"--size", "0x600", "--at", "1", "--png", "x.png"}, "--size wants WxH"},
        {{"--at", "1", "--at", "2", "--png", "x.png"}, "--at given twice"},
        {{"--y4m", "x.y4m", "--png-dir", "d"}, "give only one of"},
        {{"--every", "100", "--y4m", "x.y4m"}, "go with --contact-sheet"},
        {{"--contact-sheet", "x.png", "--fps", "5"}, "--contact-sheet takes only"},
        {{"--contact-sheet", "x.png", "--size", "8000x6000"}, "the sheet would be"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--at", "1", "--png", "x.png", "extra"}, "unexpected argument 'extra'"},
        {{"--at"}, "--at wants a value"},
        {{"--first-frame", "3", "--y4m", "x.y4m"}, "go with --png-dir"},
        {{"--last-frame", "-1", "--png-dir", "d"}, "--last-frame wants a frame number"},
        // 0 to 1000 ms at 60 fps is frames 0 to 60.
        {{"--to", "1000", "--first-frame", "61", "--png-dir", "d"}, "whose frames are 0 to 60"},
        {{"--first-frame", "9", "--last-frame", "8", "--png-dir", "d"}, "is after --last-frame"},
    };
    for (const UsageCase& usage : cases) {
        RunResult run = runRenderer(usage.args, dir);
        // Names the case in failures reported from here to the end of the iteration.
        SCOPED_TRACE(usage.message);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(usage.message), std::string::npos) << run.err;
        // The first newline must be the last character, which means exactly one line. Empty output
        // would also pass, since npos equals size() - 1 for size 0, but the message check above
        // rejects it.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    // The three output names used in the table, looked for once after all the runs.
    EXPECT_FALSE(fileExists(dir + "/x.png"));
    EXPECT_FALSE(fileExists(dir + "/x.y4m"));
    EXPECT_FALSE(fileExists(dir + "/d"));
}

TEST_F(RenderTest, HelpAndVersionGoToStandardOutput) {
    RunResult help = runRenderer({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 matches only at the very start, so nothing may be printed before the
    // usage text.
    EXPECT_EQ(help.out.rfind("Usage:\n  lanternfall-render --at MS", 0), 0u) << help.out;
    RunResult version = runRenderer({"--version"}, dir);
    EXPECT_EQ(version.status, 0);
    // Only the program's name and a space are fixed; the version after them is left open.
    EXPECT_EQ(version.out.rfind("lanternfall-render ", 0), 0u) << version.out;
}

struct FailureCase {
    std::vector<std::string> args;
    // NAME=value settings for that run, empty where the case needs none.
    std::vector<std::string> environment;
    // A string that owns its text, unlike UsageCase's pointer, because some messages are put
    // together from the scratch directory's path.
    std::string message;
};

TEST_F(RenderTest, FailuresExitOneWithOneLine) {
    const std::string data = dir + "/dark"; // so that no warning of missing data comes first
    // Output names are given relative to the working directory, but the "cannot write" messages
    // must show them with that directory in front. The PATH entry leaves no ffmpeg to be found,
    // which brings out that failure even on a machine that has it.
    const FailureCase cases[] = {
        {{"--at", "1", "--data", data, "--png", "missing/x.png"},
         {},
         "cannot write " + dir + "/missing/x.png: No such file"},
        {{"--to", "10", "--data", data, "--y4m", "missing/x.y4m"},
         {},
         "cannot write " + dir + "/missing/x.y4m: No such file"},
        {{"--to", "10", "--data", data, "--png-dir", "missing/deeper"},
         {},
         "cannot make the directory"},
        {{"--at", "1", "--data", "nowhere", "--png", "x.png"},
         {},
         "--data nowhere is not a directory"},
        {{"--to", "10", "--data", data, "--video", "x.mp4"},
         {"PATH=/nonexistent"},
         "--video needs ffmpeg"},
        {{"--to", "10", "--data", data, "--video", "x.mp4"}, {}, "--video needs the track"},
        // No EGL vendor library: no GL context.
        {{"--at", "1", "--data", data, "--png", "x.png"},
         {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json"},
         "no GL context"},
        // The same for a stream, drawn by one process per core: still one line.
        {{"--to", "100", "--data", data, "--y4m", "x.y4m"},
         {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json"},
         "no GL context"},
    };
    for (const FailureCase& failure : cases) {
        RunResult run = runRenderer(failure.args, dir, failure.environment);
        SCOPED_TRACE(failure.message);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(failure.message), std::string::npos) << run.err;
        // One line here as well, even where several processes meet the same failure.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    // Listing the directory, rather than asking for known names, also catches a partial output
    // left under some other name. Only the fixture's three data directories may remain.
    for (const std::string& name : listDir(dir)) {
        EXPECT_TRUE(name == "bright" || name == "dark" || name == "white") << name;
    }
}

} // namespace
