// Child processes and scratch directories for the tests that run a program, or a piece of
// themselves, apart: a program started with its own working directory, environment and output
// files and waited for within a time limit; a piece of a test run in a forked child that
// reports lines back; fresh directories, and the files in them.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/report_lines.h"

// A fresh directory named prefix-XXXXXX under $TMPDIR (or /tmp), readable by every user as a
// data directory of an installed show is (mode 0755); "" when none could be made.
std::string makeScratchDir(const std::string& prefix);
// Removes path and everything below it, also below directories whose modes shut the test out;
// nothing when path is empty or absent.
void removeTree(const std::string& path);

// The whole file as bytes; "" when it cannot be read.
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// The names in a directory, without "." and "..".
std::vector<std::string> listDir(const std::string& path);

// How to start a program.
struct ProgramRun {
    // The program's path first, then its arguments.
    std::vector<std::string> argv;
    std::string cwd;
    // "NAME=value" sets NAME for the program, "NAME" alone takes it away; the rest of the
    // test's environment is passed on.
    std::vector<std::string> environment;
    // Standard input is /dev/null; standard output and error go to these files (paths relative
    // to cwd, created or emptied); errFd, when not -1, takes standard error's file's place.
    std::string outPath;
    std::string errPath;
    int errFd = -1;
    // Run without the capabilities that let root pass over file modes (CAP_DAC_OVERRIDE,
    // CAP_DAC_READ_SEARCH), staying root: a file of mode 0 is then unreadable to the program.
    bool obeyFileModes = false;
};

// Starts the program; -1 when it could not be. A program that cannot be executed ends with
// status 127, one whose set-up failed with 126.
pid_t startProgram(const ProgramRun& run);
// Waits for the program: its exit status, or 128 + the signal that ended it; -1 when pid is
// -1, or after timeoutMs (the program is then killed). A negative timeoutMs waits as long as
// it takes.
int waitProgram(pid_t pid, int timeoutMs = -1);
// True while the program has not ended.
bool isRunning(pid_t pid);

// Runs body in a forked child, for what can happen only once in a process, and brings back the
// lines it reported, then "exit N" or "signal N" for how the child ended.
std::vector<std::string>
runInChild(const std::function<void(std::vector<std::string>& report)>& body);
