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

// Starts spec.program; 127 is its status when it could not be run, 126 when
// the user could not be taken.
inline pid_t StartProcess(const ProcessSpec& spec) {
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    const auto Open = [](const std::string& path, int flags) {
        return ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    };
    const int in = spec.in >= 0           ? spec.in
                   : !spec.inPath.empty() ? Open(spec.inPath, O_RDONLY)
                                          : Open("/dev/null", O_RDONLY);
    const int out = spec.out >= 0 ? spec.out
                                  : Open(spec.outPath.empty() ? "/dev/null" : spec.outPath,
                                         O_WRONLY | O_CREAT | O_TRUNC);
    const int err = spec.err >= 0 ? spec.err
                                  : Open(spec.errPath.empty() ? "/dev/null" : spec.errPath,
                                         O_WRONLY | O_CREAT | O_TRUNC);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (const auto& [name, value] : spec.env) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    if (!spec.directory.empty() && ::chdir(spec.directory.c_str()) != 0)
        ::_exit(127);
    if (spec.user != 0 && (::setgid(spec.user) != 0 || ::setuid(spec.user) != 0))
        ::_exit(126);
    ::alarm(spec.alarmSeconds);
    std::vector<char*> argv{const_cast<char*>(spec.program.c_str())};
    for (const std::string& a : spec.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(spec.program.c_str(), argv.data());
    ::_exit(127);
}

// The exit status of a started program once it ended, -1 when a signal ended it.
inline int WaitProcess(pid_t child) {
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

// Waits for the program, then reads what it wrote to spec's two files.
inline ProcessResult FinishProcess(pid_t child, const ProcessSpec& spec) {
    ProcessResult result;
    result.status = WaitProcess(child);
    if (!spec.outPath.empty())
        result.out = FileText(spec.outPath);
    if (!spec.errPath.empty())
        result.err = FileText(spec.errPath);
    return result;
}

// Runs the program to its end.
inline ProcessResult RunProcess(const ProcessSpec& spec) {
    return FinishProcess(StartProcess(spec), spec);
}
