#include "link/PosixSerialPort.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "link/PortHolder.h"

namespace {

constexpr uint8_t kXon = 17;
constexpr uint8_t kXoff = 19;
constexpr size_t kPortCount = 256;

// Which port numbers this process has open.
uint16_t g_openPorts[kPortCount] = {};

// Port numbers past the table (none the program uses) are not counted.
uint16_t* OpenCounter(int portNumber) {
    return portNumber >= 0 && static_cast<size_t>(portNumber) < kPortCount
               ? &g_openPorts[portNumber]
               : nullptr;
}

struct BaudEntry {
    uint32_t rate;
    speed_t speed;
};
constexpr BaudEntry kBaudRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

struct ParityEntry {
    char letter;
    tcflag_t flags;  // of PARENB, PARODD, CMSPAR
};
// Mark and space are a fixed parity bit: CMSPAR with PARODD for mark.
constexpr ParityEntry kParities[] = {
    {'N', 0},
    {'O', PARENB | PARODD},
    {'E', PARENB},
    {'M', PARENB | CMSPAR | PARODD},
    {'S', PARENB | CMSPAR},
};
constexpr tcflag_t kParityMask = PARENB | PARODD | CMSPAR;

constexpr tcflag_t kDataBits[] = {CS5, CS6, CS7, CS8};

bool SameLine(const termios& a, const termios& b) {
    constexpr tcflag_t kControl = CSIZE | kParityMask | CSTOPB | CRTSCTS;
    constexpr tcflag_t kInput = IXON | IXOFF;
    return (a.c_cflag & kControl) == (b.c_cflag & kControl) &&
           (a.c_iflag & kInput) == (b.c_iflag & kInput) && cfgetospeed(&a) == cfgetospeed(&b) &&
           cfgetispeed(&a) == cfgetispeed(&b);
}

}  // namespace

CPosixSerialPort::CPosixSerialPort(int portNumber, std::string devicePath,
                                   uint16_t receiveQueueSize, uint16_t transmitQueueSize)
    : CSerialPort(portNumber),
      m_devicePath(std::move(devicePath)),
      m_portName("COM" + std::to_string(portNumber + 1)),
      m_receiveQueueSize(receiveQueueSize),
      m_transmitQueueSize(transmitQueueSize) {
    if (Open() != kSerialOk)
        return;
    LineControl(kLineDtr, 1);
    LineControl(kLineRts, 1);
}

CPosixSerialPort::~CPosixSerialPort() {
    if (m_fd >= 0)
        Close();
}

std::string CPosixSerialPort::OpenFailureReason(int error, const std::string& devicePath,
                                                const std::string& portName) {
    const std::string where = portName + " (" + devicePath + ")";
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return where +
                   " does not exist: check that the adapter is plugged in and the "
                   "device path in Communication Setup";
        case EACCES:
        case EPERM:
            return "No permission to open " + where +
                   ": add your user to the 'dialout' group (sudo usermod -aG dialout $USER) "
                   "and log in again";
        case EBUSY:
        case EWOULDBLOCK: {
            // Two instances on one port, or a terminal program left open: the
            // person needs to know which one to close.
            const std::string holders = DescribePortHolders(devicePath);
            if (!holders.empty() && !HeldByModemManager(holders))
                return where + " is busy: " + holders + " holds it open";
            return where + " is busy: " + (holders.empty() ? "another program" : holders) +
                   " holds it open (for a new USB adapter often ModemManager; a udev rule "
                   "setting ENV{ID_MM_DEVICE_IGNORE}=\"1\" stops it)";
        }
        case ENOTTY:
        case EINVAL:
            return where + " is not a serial port";
        default:
            return "Cannot open " + where + ": " + std::strerror(error);
    }
}

int CPosixSerialPort::TranslateError(int) {
    return Fail(kSerialGeneralError);
}

int CPosixSerialPort::OpenHandle() {
    const int fd = ::open(m_devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        m_reason = OpenFailureReason(error, m_devicePath, m_portName);
        return TranslateError(error);
    }
    termios probe{};
    if (tcgetattr(fd, &probe) != 0) {
        const int error = errno;
        ::close(fd);
        m_reason = OpenFailureReason(error, m_devicePath, m_portName);
        return TranslateError(error);
    }
    // TIOCEXCL keeps other openers out (root excepted); the lock also catches a
    // second opener that got in before it, or one running as root.
    ioctl(fd, TIOCEXCL);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        m_reason = OpenFailureReason(error, m_devicePath, m_portName);
        return TranslateError(error);
    }
    m_fd = fd;
    m_found = probe;
    m_settings = probe;
    return kSerialOk;
}

int CPosixSerialPort::Open() {
    uint16_t* counter = OpenCounter(m_portNumber);
    if (counter && *counter != 0) {
        m_reason = m_portName + " is already open in this program";
        return Fail(kSerialAlreadyOpen);
    }
    if (OpenHandle() != kSerialOk)
        return m_lastError;
    if (counter)
        *counter = 1;
    m_opened = true;
    m_hungUp = false;
    m_reason.clear();
    m_xonLimit = m_receiveQueueSize / 4;

    // The driver hands received bytes over at once instead of every few ms.
    serial_struct serial{};
    if (ioctl(m_fd, TIOCGSERIAL, &serial) == 0) {
        serial.flags |= ASYNC_LOW_LATENCY;
        ioctl(m_fd, TIOCSSERIAL, &serial);
    }
    serial_icounter_struct counts{};
    m_haveErrorCounts = ioctl(m_fd, TIOCGICOUNT, &counts) == 0;
    if (m_haveErrorCounts) {
        m_errorCounts[0] = counts.frame;
        m_errorCounts[1] = counts.overrun;
        m_errorCounts[2] = counts.parity;
        m_errorCounts[3] = counts.brk;
        m_errorCounts[4] = counts.buf_overrun;
    }

    termios settings = m_found;
    cfmakeraw(&settings);
    settings.c_cflag &= ~(CSIZE | kParityMask | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    settings.c_cc[VSTART] = kXon;
    settings.c_cc[VSTOP] = kXoff;
    // One byte makes a read complete, so a read of 0 bytes means end of input
    // (the peer hung up) and never "nothing yet": O_NONBLOCK gives EAGAIN then.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, B19200);
    cfsetospeed(&settings, B19200);
    return Apply(settings);
}

int CPosixSerialPort::Apply(const termios& settings) {
    if (m_fd < 0)
        return Fail(kSerialGeneralError);
    // A driver may take part of a change and drop the rest without an error (a
    // pseudo-terminal drops parity and character size): that is a refusal, and
    // the line goes back to what it was.
    termios applied{};
    if (tcsetattr(m_fd, TCSANOW, &settings) != 0 || tcgetattr(m_fd, &applied) != 0 ||
        !SameLine(applied, settings)) {
        const int error = errno;
        tcsetattr(m_fd, TCSANOW, &m_settings);
        return TranslateError(error);
    }
    m_settings = settings;
    return kSerialOk;
}

int CPosixSerialPort::Close() {
    if (m_fd < 0)
        return kSerialOk;
    // What was written last (the "Z" that returns the programmer to local mode)
    // must reach the line; a line held by flow control must not hang the exit
    // either: wait a moment for the output queue to empty, then drop the rest.
    // (Flushing output that did leave would, on a pseudo-terminal, drop what the
    // other side has not read yet.)
    int pending = 0;
    for (int tries = 0; tries < 50; ++tries) {
        if (ioctl(m_fd, TIOCOUTQ, &pending) != 0 || pending <= 0)
            break;
        ::usleep(10000);
    }
    tcflush(m_fd, pending > 0 ? TCIOFLUSH : TCIFLUSH);
    SetModemLine(TIOCM_DTR, false);
    SetModemLine(TIOCM_RTS, false);
    if (!m_hungUp)
        tcsetattr(m_fd, TCSANOW, &m_found);
    // The exclusive mode belongs to the terminal, not to this descriptor: left
    // set, it would keep the next run out while another process holds the port.
    ioctl(m_fd, TIOCNXCL);
    const int result = ::close(m_fd);
    m_fd = -1;
    // Only the object that opened the port gives its entry back: one whose
    // open was refused must not free the port for a third.
    if (m_opened) {
        if (uint16_t* counter = OpenCounter(m_portNumber))
            *counter = 0;
        m_opened = false;
    }
    return result == 0 ? kSerialOk : Fail(kSerialCloseFailed);
}

bool CPosixSerialPort::HangUp() {
    if (!m_hungUp) {
        m_hungUp = true;
        m_reason = m_portName + " (" + m_devicePath +
                   ") hung up: the device was unplugged or its other end closed; reopen the port";
    }
    Fail(kSerialGeneralError);
    return false;
}

void CPosixSerialPort::AccumulateErrors() {
    if (!m_haveErrorCounts || m_fd < 0)
        return;
    serial_icounter_struct counts{};
    if (ioctl(m_fd, TIOCGICOUNT, &counts) != 0)
        return;
    const int now[5] = {counts.frame, counts.overrun, counts.parity, counts.brk,
                        counts.buf_overrun};
    constexpr uint32_t kFlags[5] = {kErrorFraming, kErrorOverrun, kErrorParity, kErrorBreak,
                                    kErrorReceiveOverflow};
    for (size_t i = 0; i < std::size(now); ++i) {
        if (now[i] != m_errorCounts[i])
            m_lineErrors |= kFlags[i];
        m_errorCounts[i] = now[i];
    }
}

void CPosixSerialPort::RefreshModemStatus() {
    AccumulateErrors();
    if (m_fd < 0)
        return;
    int lines = 0;
    if (ioctl(m_fd, TIOCMGET, &lines) != 0) {
        // No modem lines (a pseudo-terminal): nothing holds the peer back.
        m_modemStatus = kModemCts | kModemDsr | kModemCd;
        return;
    }
    m_modemStatus = static_cast<uint8_t>(
        ((lines & TIOCM_CTS) ? kModemCts : 0) | ((lines & TIOCM_DSR) ? kModemDsr : 0) |
        ((lines & TIOCM_RNG) ? kModemRing : 0) | ((lines & TIOCM_CAR) ? kModemCd : 0));
}

int CPosixSerialPort::ReadQueueStatus(CQueueStatus& status) {
    if (!Usable())
        return Fail(kSerialGeneralError);
    RefreshModemStatus();
    int waiting = 0;
    int queued = 0;
    if (ioctl(m_fd, FIONREAD, &waiting) != 0)
        waiting = 0;
    if (ioctl(m_fd, TIOCOUTQ, &queued) != 0)
        queued = 0;
    status.bytesWaiting = static_cast<size_t>(std::max(waiting, 0));
    status.receiveQueueSize = m_receiveQueueSize;
    status.bytesQueued = static_cast<size_t>(std::max(queued, 0));
    status.transmitQueueSize = m_transmitQueueSize;
    status.flags = 0;
    if ((m_settings.c_cflag & CRTSCTS) && !(m_modemStatus & kModemCts))
        status.flags |= 2;
    return kSerialOk;
}

int CPosixSerialPort::SetQueueSizes(uint16_t receive, uint16_t xoffLimit, uint16_t transmit) {
    Purge(1, 0);
    Purge(0, 0);
    if (receive != 0)
        m_receiveQueueSize = receive;
    if (transmit != 0)
        m_transmitQueueSize = transmit;
    m_xonLimit = m_receiveQueueSize / 4;
    if (xoffLimit != 0)
        m_xoffLimit = xoffLimit;
    // The kernel's queues have fixed sizes: these bound what Write accepts.
    Purge(1, 0);
    Purge(0, 0);
    return Apply(m_settings);
}

int CPosixSerialPort::SetHandshake(int inputSelector, int outputSelector) {
    switch (inputSelector) {
        case kHandshakeNone:
        case kHandshakeXonXoff:
        case kHandshakeDtr:
        case kHandshakeRts:
            break;
        case kHandshakeDsr:
            return Fail(kSerialNotSupported);
        default:
            Fail(kSerialBadInputHandshake);
            return kSerialGeneralError;
    }
    switch (outputSelector) {
        case kHandshakeNone:
        case kHandshakeXonXoff:
        case kHandshakeCts:
            break;
        case kHandshakeDsr:  // the Linux terminal layer has no DSR flow control
        case kHandshakeOutputUnsupported:
            return Fail(kSerialNotSupported);
        default:
            return Fail(kSerialBadOutputHandshake);
    }
    termios settings = m_settings;
    settings.c_iflag &= ~(IXON | IXOFF);
    settings.c_cflag &= ~CRTSCTS;
    if (inputSelector == kHandshakeXonXoff)
        settings.c_iflag |= IXOFF;
    // RTS/CTS is one setting for both directions on Linux.
    if (inputSelector == kHandshakeRts || outputSelector == kHandshakeCts) {
        settings.c_cflag |= CRTSCTS;
    }
    if (outputSelector == kHandshakeXonXoff)
        settings.c_iflag |= IXON;
    const int result = Apply(settings);
    if (result != kSerialOk)
        return result;
    // A line no longer in handshake mode is plainly enabled again; DTR
    // "handshake" is DTR held on, the kernel having no DTR flow control.
    if (m_inputSelector == kHandshakeDtr || inputSelector == kHandshakeDtr) {
        LineControl(kLineDtr, 1);
    }
    if (m_inputSelector == kHandshakeRts && inputSelector != kHandshakeRts) {
        LineControl(kLineRts, 1);
    }
    m_inputSelector = inputSelector;
    m_outputSelector = outputSelector;
    return kSerialOk;
}

void CPosixSerialPort::GetHandshake(int& inputSelector, int& outputSelector) const {
    inputSelector = m_inputSelector;
    outputSelector = m_outputSelector;
}

int CPosixSerialPort::SetBreak(int state) {
    if (state < 0)
        return m_breakState;
    if (!Usable() || ioctl(m_fd, state ? TIOCSBRK : TIOCCBRK) != 0) {
        return Fail(kSerialBreakFailed);
    }
    m_breakState = state ? 1 : 0;
    return kSerialOk;
}

void CPosixSerialPort::SetModemLine(int bit, bool on) {
    // A pseudo-terminal has no modem lines; the state is still remembered.
    if (m_fd >= 0)
        ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bit);
}

int CPosixSerialPort::QueryLine(int line) {
    switch (line) {
        case kLineDtr:
            return m_dtrState;
        case kLineRts:
            return m_rtsState;
        case kLineBreak:
            return m_breakState;
        case kLineCts:
            return (m_modemStatus & kModemCts) ? 1 : 0;
        case kLineDsr:
            return (m_modemStatus & kModemDsr) ? 1 : 0;
        case kLineRi:
            return (m_modemStatus & kModemRing) ? 1 : 0;
        case kLineCd:
            return (m_modemStatus & kModemCd) ? 1 : 0;
        case kLineOverrun:
            return (m_lineErrors & kErrorOverrun) ? 1 : 0;
        case kLineParityError:
            return (m_lineErrors & kErrorParity) ? 1 : 0;
        case kLineFramingError:
            return (m_lineErrors & kErrorFraming) ? 1 : 0;
        case kLineBreakReceived:
            return (m_lineErrors & kErrorBreak) ? 1 : 0;
        case kLineReceiveOverflow:
            return (m_lineErrors & kErrorReceiveOverflow) ? 1 : 0;
        case 17:
        case 18:
        case 19:
        case 20:
            return 0;
        default:
            return 2;
    }
}

int CPosixSerialPort::LineControl(int line, int value) {
    if (value < 0)
        return QueryLine(line);
    switch (line) {
        case kLineDtr:
            m_dtrState = value ? 1 : 0;
            SetModemLine(TIOCM_DTR, m_dtrState);
            return kSerialOk;
        case kLineRts:
            m_rtsState = value ? 1 : 0;
            SetModemLine(TIOCM_RTS, m_rtsState);
            return kSerialOk;
        case kLineBreak:
            return SetBreak(value);
        default:
            return Fail(kSerialNotSupported);
    }
}

int CPosixSerialPort::ComposeLine(termios& settings, uint32_t baudRate, char parity, int dataBits,
                                  int stopBits) {
    const auto parityEntry = std::find_if(std::begin(kParities), std::end(kParities),
                                          [&](const ParityEntry& e) { return e.letter == parity; });
    if (parityEntry == std::end(kParities))
        return kSerialBadParity;
    if (dataBits < 4 || dataBits > 8)
        return kSerialBadDataBits;
    if (stopBits < 1 || stopBits > 2)
        return kSerialBadStopBits;
    const auto baud = std::find_if(std::begin(kBaudRates), std::end(kBaudRates),
                                   [&](const BaudEntry& e) { return e.rate == baudRate; });
    // The terminal layer knows no 4-bit characters and only its own rates.
    if (baud == std::end(kBaudRates) || dataBits < 5)
        return kSerialGeneralError;
    settings.c_cflag &= ~(kParityMask | CSIZE | CSTOPB);
    settings.c_cflag |= parityEntry->flags | kDataBits[dataBits - 5];
    // With 5 data bits the UART's "two stop bits" are one and a half, which is
    // what such a line always gets.
    if (stopBits == 2 || dataBits == 5)
        settings.c_cflag |= CSTOPB;
    cfsetispeed(&settings, baud->speed);
    cfsetospeed(&settings, baud->speed);
    return kSerialOk;
}

int CPosixSerialPort::SetLine(uint32_t baudRate, char parity, int dataBits, int stopBits) {
    // Built on a copy: a refused value leaves the line as it was.
    termios settings = m_settings;
    const int result = ComposeLine(settings, baudRate, parity, dataBits, stopBits);
    return result == kSerialOk ? Apply(settings) : Fail(result);
}

int CPosixSerialPort::GetLine(uint32_t& baudRate, char& parity, int& dataBits, int& stopBits) {
    const speed_t speed = cfgetospeed(&m_settings);
    const auto baud = std::find_if(std::begin(kBaudRates), std::end(kBaudRates),
                                   [&](const BaudEntry& e) { return e.speed == speed; });
    baudRate = baud == std::end(kBaudRates) ? 0 : baud->rate;
    const tcflag_t parityFlags = m_settings.c_cflag & kParityMask;
    parity = 'N';
    for (const auto& e : kParities) {
        if (e.flags == parityFlags)
            parity = e.letter;
    }
    const tcflag_t size = m_settings.c_cflag & CSIZE;
    dataBits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    stopBits = (m_settings.c_cflag & CSTOPB) ? 2 : 1;
    return kSerialOk;
}

int CPosixSerialPort::ReadLineState(uint8_t state[4]) {
    RefreshModemStatus();
    static constexpr int kLayout[4][4] = {
        {kLineDtr, kLineRts, kLineBreak, kLineDsr},
        {kLineCts, kLineRi, kLineCd, 20},
        {19, 17, 18, kLineBreakReceived},
        {kLineParityError, kLineFramingError, kLineReceiveOverflow, kLineOverrun},
    };
    for (int i = 0; i < 4; ++i) {
        state[i] = 0;
        for (int j = 0; j < 4; ++j) {
            state[i] |= static_cast<uint8_t>((QueryLine(kLayout[i][j]) & 3) << (2 * j));
        }
    }
    m_lineErrors = 0;
    m_modemStatus = 0;
    return kSerialOk;
}

int CPosixSerialPort::Write(const uint8_t* bytes, size_t count) {
    if (!Usable())
        return Fail(kSerialGeneralError);
    AccumulateErrors();
    int queued = 0;
    if (ioctl(m_fd, TIOCOUTQ, &queued) != 0 || queued < 0)
        queued = 0;
    const size_t space =
        m_transmitQueueSize > queued ? m_transmitQueueSize - static_cast<size_t>(queued) : 0;
    size_t accepted = 0;
    const size_t wanted = std::min(count, space);
    while (accepted < wanted) {
        const ssize_t n = ::write(m_fd, bytes + accepted, wanted - accepted);
        if (n > 0) {
            accepted += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && (errno == EIO || errno == ENXIO || errno == ENODEV))
                HangUp();
            break;
        }
    }
    if (accepted < count && Usable())
        Fail(kSerialTransmitFull);
    return static_cast<int>(accepted);
}

int CPosixSerialPort::TransmitPriority(uint8_t byte) {
    if (!Usable())
        return Fail(kSerialGeneralError);
    // The terminal layer has no send-ahead; the byte goes out next on an idle
    // queue, which is when it is used.
    return ::write(m_fd, &byte, 1) == 1 ? kSerialOk : Fail(kSerialGeneralError);
}

int CPosixSerialPort::Read(uint8_t* buffer, size_t count) {
    if (!Usable())
        return Fail(kSerialGeneralError);
    AccumulateErrors();
    if (count == 0)
        return 0;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, count);
        if (n > 0)
            return static_cast<int>(n);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return 0;
        // 0 is the end of input: with VMIN 1 a live line never reads empty.
        HangUp();
        return kSerialGeneralError;
    }
}

int CPosixSerialPort::ReadByte() {
    uint8_t byte;
    const int n = Read(&byte, 1);
    if (n < 0)
        return n;
    return n == 1 ? byte : kSerialTimeout;
}

int CPosixSerialPort::Purge(int direction, size_t count) {
    if (!Usable())
        return Fail(kSerialGeneralError);
    if (direction == 1 || count == 0) {
        return tcflush(m_fd, direction == 1 ? TCOFLUSH : TCIFLUSH) == 0 ? kSerialOk
                                                                        : TranslateError(errno);
    }
    uint8_t byte;
    size_t dropped = 0;
    while (Read(&byte, 1) == 1) {
        if (++dropped >= count - 1 && BytesWaiting() > 0)
            return Fail(kSerialGeneralError);
    }
    return kSerialOk;
}

int CPosixSerialPort::ModemLine(int which) {
    if (which == 1)
        return m_dtrState;
    if (which == 2)
        return m_rtsState;
    return (m_modemStatus & which) ? 1 : 0;
}

int CPosixSerialPort::BytesWaiting() {
    int waiting = 0;
    if (!Usable() || ioctl(m_fd, FIONREAD, &waiting) != 0)
        return 0;
    return waiting;
}

int CPosixSerialPort::WaitReadable(int timeoutMs, int interruptFd) {
    if (!Usable())
        return Fail(kSerialGeneralError);
    pollfd entries[2] = {{m_fd, POLLIN, 0}, {interruptFd, POLLIN, 0}};
    const int n = ::poll(entries, interruptFd >= 0 ? 2 : 1, timeoutMs);
    if (n == 0 || (n < 0 && errno == EINTR))
        return 0;
    if (n < 0)
        return TranslateError(errno);
    if (entries[0].revents & POLLIN)
        return 1;  // data, or a hang-up the read reports
    if (entries[0].revents != 0) {
        HangUp();
        return kSerialGeneralError;
    }
    return kWaitInterrupted;
}
