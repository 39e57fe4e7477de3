#pragma once

#include <memory>
#include <string>

#include "link/PortRegisters.h"

// A parallel port's registers through the kernel's ppdev driver (/dev/parportN):
// claimed exclusively for as long as this object lives, never by ioperm.
class CPpdevPortRegisters : public CPortRegisters {
public:
    // Null with the reason in error when the device cannot be opened or claimed.
    static std::unique_ptr<CPpdevPortRegisters> Open(const std::string& path, std::string& error);
    ~CPpdevPortRegisters() override;
    CPpdevPortRegisters(const CPpdevPortRegisters&) = delete;
    CPpdevPortRegisters& operator=(const CPpdevPortRegisters&) = delete;

    uint8_t ReadStatus() override;
    void WriteControl(uint8_t value) override;
    void WriteData(uint8_t value) override;
    uint8_t ReadControl();

private:
    explicit CPpdevPortRegisters(int fd) : m_fd(fd) {}
    int m_fd;
};

// The parport device whose base address is `base` (the first number of
// <procRoot>/sys/dev/parport/parportN/base-addr), e.g. "/dev/parport1"; empty
// when none has it.
std::string ParportDeviceForBase(unsigned base, const std::string& procRoot = "/proc");
