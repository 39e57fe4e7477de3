/*
 * Reads and writes a parallel port's registers with ioctl calls on a ppdev descriptor, and finds
 * the device node that belongs to a port's base address. Open builds an object only after the
 * device was both opened and claimed, so the register methods start from a valid, claimed
 * descriptor. The destructor gives up the claim before it closes the descriptor.
 */
#include "link/PpdevPortRegisters.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

std::unique_ptr<CPpdevPortRegisters> CPpdevPortRegisters::Open(const std::string& path,
                                                               std::string& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message can itself change errno.
        const int cause = errno;
        error = path + ": " + std::strerror(cause);
        if (cause == EACCES)
            error += " (parallel ports belong to the group lp: sudo usermod -aG lp \"$USER\")";
        return nullptr;
    }
    // Exclusive: no printer driver may share the port while the handshakes run.
    if (ioctl(fd, PPEXCL) != 0 || ioctl(fd, PPCLAIM) != 0) {
        error = path + ": cannot claim the port exclusively: " + std::strerror(errno) +
                " (is another program or the printer driver using it?)";
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<CPpdevPortRegisters>(new CPpdevPortRegisters(fd));
}

CPpdevPortRegisters::~CPpdevPortRegisters() {
    ioctl(m_fd, PPRELEASE);
    ::close(m_fd);
}

uint8_t CPpdevPortRegisters::ReadStatus() {
    // The zero is what the caller gets if the ioctl fails; no error is passed on.
    unsigned char value = 0;
    ioctl(m_fd, PPRSTATUS, &value);
    return value;
}

uint8_t CPpdevPortRegisters::ReadControl() {
    unsigned char value = 0;
    ioctl(m_fd, PPRCONTROL, &value);
    return value;
}

void CPpdevPortRegisters::WriteControl(uint8_t value) {
    unsigned char byte = value;
    ioctl(m_fd, PPWCONTROL, &byte);
}

void CPpdevPortRegisters::WriteData(uint8_t value) {
    unsigned char byte = value;
    ioctl(m_fd, PPWDATA, &byte);
}

std::string ParportDeviceForBase(unsigned base, const std::string& procRoot) {
    const std::string directory = procRoot + "/sys/dev/parport";
    DIR* listing = opendir(directory.c_str());
    if (!listing)
        return {};
    std::string found;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        // Takes only "parport" followed by digits: "parport0" passes, while the bare seven-letter
        // name or "default" is skipped.
        if (name.rfind("parport", 0) != 0 || name.size() == 7 ||
            name.find_first_not_of("0123456789", 7) != std::string::npos)
            continue;
        std::ifstream file(directory + "/" + name + "/base-addr");
        unsigned long first = 0;
        // The stream reads decimal, so a file holding "888 1912" matches a base of 0x378; the
        // second number is ignored.
        if (file >> first && first == base) {
            found = "/dev/" + name;
            break;
        }
    }
    closedir(listing);
    return found;
}
