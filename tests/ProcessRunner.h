#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FileText.h"

// One program the tests start: its arguments, environment and standard streams.
struct ProcessSpec {
    std::string program;
    std::vector<std::string> args;
    // Set, or unset when the value is none; everything else is inherited.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    // Descriptors that become 0, 1 and 2 in the child; -1: /dev/null for
    // standard input, the files given below for the other two.
    int in = -1;
    int out = -1;
    int err = -1;
    std::string inPath;     // standard input read from this file instead
    std::string outPath;    // standard output written to this file
    std::string errPath;    // standard error written to this file
    std::string directory;  // the child's working directory; empty: the test's
    uid_t user = 0;         // 0: the test's own user; else setgid and setuid to it
    // A run that waits for a person who is not there ends here with SIGALRM.
    unsigned alarmSeconds = 60;
};

// What a finished program left: its exit status (-1 when a signal ended it) and
// its two output files' contents.
struct ProcessResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Starts launch.program; 127 is its status when it could not be run, 126 when
// the user could not be taken.
inline pid_t StartProcess(const ProcessSpec& launch) {
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    const auto Open = [](const std::string& path, int flags) {
        return ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    };
    const int in = launch.in >= 0           ? launch.in
                   : !launch.inPath.empty() ? Open(launch.inPath, O_RDONLY)
                                            : Open("/dev/null", O_RDONLY);
    const int out = launch.out >= 0 ? launch.out
                                    : Open(launch.outPath.empty() ? "/dev/null" : launch.outPath,
                                           O_WRONLY | O_CREAT | O_TRUNC);
    const int err = launch.err >= 0 ? launch.err
                                    : Open(launch.errPath.empty() ? "/dev/null" : launch.errPath,
                                           O_WRONLY | O_CREAT | O_TRUNC);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (const auto& [name, value] : launch.env) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    if (!launch.directory.empty() && ::chdir(launch.directory.c_str()) != 0)
        ::_exit(127);
    if (launch.user != 0 && (::setgid(launch.user) != 0 || ::setuid(launch.user) != 0))
        ::_exit(126);
    ::alarm(launch.alarmSeconds);
    std::vector<char*> argv{const_cast<char*>(launch.program.c_str())};
    for (const std::string& a : launch.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(launch.program.c_str(), argv.data());
    ::_exit(127);
}

// The exit status of a started program once it ended, -1 when a signal ended it.
inline int WaitProcess(pid_t child) {
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

// Waits for the program, then reads what it wrote to launch's two files.
inline ProcessResult FinishProcess(pid_t child, const ProcessSpec& launch) {
    ProcessResult result;
    result.status = WaitProcess(child);
    if (!launch.outPath.empty())
        result.out = FileText(launch.outPath);
    if (!launch.errPath.empty())
        result.err = FileText(launch.errPath);
    return result;
}

// Runs the program to its end.
inline ProcessResult RunProcess(const ProcessSpec& launch) {
    return FinishProcess(StartProcess(launch), launch);
}
