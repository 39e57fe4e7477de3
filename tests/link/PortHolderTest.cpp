#include "link/PortHolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>

#include "PtyPair.h"

namespace {

std::string Comm(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

// A "sleep SECONDS" that has taken the lock on lockPath first, when one is given.
pid_t Spawn(const char* seconds, const std::string& lockPath) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (!lockPath.empty()) {
            const int fd = ::open(lockPath.c_str(), O_RDWR | O_NOCTTY);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
                ::_exit(1);
        }
        ::execlp("sleep", "sleep", seconds, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 250 && Comm(child) != "sleep"; ++i)
        ::usleep(20'000);
    return child;
}

TEST(PortHolder, NamesTheOtherProcessesThatHoldTheDeviceAndNotThisOne) {
    PtyPair pty;
    // This process holds the master, not the slave; nobody else holds anything yet.
    EXPECT_EQ(DescribePortHolders(pty.SlavePath()), "");
    const int own = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(own, 0);
    EXPECT_EQ(DescribePortHolders(pty.SlavePath()), "") << "this process is not another one";

    // A process that only has it open (inherited through exec) is named...
    const pid_t opener = Spawn("31", "");
    EXPECT_EQ(DescribePortHolders(pty.SlavePath()),
              "process " + std::to_string(opener) + " (sleep 31)");
    // ...until one holds the lock: that is the one to close.
    const pid_t locker = Spawn("32", pty.SlavePath());
    EXPECT_EQ(DescribePortHolders(pty.SlavePath()),
              "process " + std::to_string(locker) + " (sleep 32)");
    for (const pid_t child : {opener, locker}) {
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
    }
    ::close(own);

    EXPECT_EQ(DescribePortHolders("/no/such/device"), "");
    EXPECT_EQ(DescribePortHolders("/etc/hostname"), "") << "not a device";
    EXPECT_TRUE(HeldByModemManager("process 812 (/usr/sbin/ModemManager)"));
    EXPECT_FALSE(HeldByModemManager("process 812 (vantor-batch --profile left)"));
}

}  // namespace
