/*
 * Gives tests one interface to queue a programmer's answer, run the link against it and then read
 * what the far end received. A test calls Answer before it uses Link, and Finish afterwards. The
 * pseudo-terminal kind plays the far end on a thread in real time; the register kind is called
 * back by the simulated peripheral and paces its pieces by the time passed to it.
 */
#pragma once

// The three wires a programmer is reached over, each with the test playing the
// programmer at its far end: the serial port and the printer device on a
// pseudo-terminal, the port registers through the simulator's IEEE 1284
// peripheral. Uploads and the transport contract run over every one of them.
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PtyPair.h"
#include "common/System.h"
#include "link/DirectPortLink.h"
#include "link/ParallelFileLink.h"
#include "link/ProgrammerLink.h"
#include "link/SerialLink.h"
#include "sim/Ieee1284Peripheral.h"
#include "sim/Peer.h"
#include "testing/FakeSystem.h"
#include "testing/SimulatedPortRegisters.h"

enum class WireKind { Serial, PrinterDevice, Registers };

inline const char* WireName(WireKind kind) {
    switch (kind) {
        case WireKind::Serial:
            return "Serial";
        case WireKind::PrinterDevice:
            return "PrinterDevice";
        default:
            return "Registers";
    }
}

// The far end: once a command line has arrived, it sends the next answer's
// pieces, a short pause apart.
class CWireEnd {
public:
    virtual ~CWireEnd() = default;
    virtual CProgrammerLink& Link() = 0;
    virtual void Answer(std::vector<std::string> pieces) = 0;
    // Waits for the far end to finish; what it heard.
    virtual std::string Finish() = 0;
};

class CPtyWireEnd : public CWireEnd {
public:
    explicit CPtyWireEnd(WireKind kind) {
        std::unique_ptr<CTransport> transport;
        if (kind == WireKind::Serial)
            transport = std::make_unique<CSerialLink>(m_system, 2, m_pty.SlavePath());
        else
            transport = std::make_unique<CParallelFileLink>(m_system, 0, m_pty.SlavePath());
        m_link = std::make_unique<CProgrammerLink>(m_system, std::move(transport));
    }
    // Destroying a std::thread that is still joinable ends the process, and this one uses m_pty
    // and m_heard, so it is joined before the members go.
    ~CPtyWireEnd() override { Finish(); }
    CProgrammerLink& Link() override { return *m_link; }
    // Starts the thread that waits for the command. Finish must come between two calls, since
    // assigning over a joinable thread calls std::terminate.
    void Answer(std::vector<std::string> pieces) override {
        m_peer = std::thread([this, pieces = std::move(pieces)] {
            m_heard = m_pty.Received(2000);
            for (const std::string& piece : pieces) {
                m_pty.Send(piece);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    // The join orders the thread's write of m_heard before this read. A second call finds nothing
    // to join and returns the same text.
    std::string Finish() override {
        if (m_peer.joinable())
            m_peer.join();
        return m_heard;
    }

private:
    // Members are destroyed in reverse order, so the link goes before the system and the terminal
    // it was built on.
    PtyPair m_pty;
    CPosixSystem m_system;
    std::unique_ptr<CProgrammerLink> m_link;
    std::thread m_peer;
    std::string m_heard;
};

class CRegisterWireEnd : public CWireEnd, private sim::CPeer {
public:
    CRegisterWireEnd() : m_peripheral(*this) {
        // Ignores the path it is given and opens no device: the registers act on m_peripheral.
        auto opener = [this](const std::string&, std::string&) -> std::unique_ptr<CPortRegisters> {
            return std::make_unique<CSimulatedPortRegisters>(m_peripheral, m_system);
        };
        m_link = std::make_unique<CProgrammerLink>(
            m_system, std::make_unique<CDirectPortLink>(m_system, 0, "/dev/parport0", "", opener));
    }
    CProgrammerLink& Link() override { return *m_link; }
    void Answer(std::vector<std::string> pieces) override {
        m_pieces.assign(pieces.begin(), pieces.end());
    }
    std::string Finish() override { return m_heard; }

private:
    // A carriage return ends a command and makes the first piece due at once; with no pieces
    // queued, nothing is scheduled.
    void Receive(const uint8_t* data, size_t n, uint64_t nowMs) override {
        for (size_t i = 0; i < n; ++i) {
            m_heard += static_cast<char>(data[i]);
            if (data[i] == '\r') {
                m_answering = !m_pieces.empty();
                m_due = nowMs;
            }
        }
    }
    // Hands over at most one piece a call and sets the next 20 ms later. With two pieces and a
    // carriage return at 500, the first is due at 500 and the second at 520, after which
    // m_answering is false.
    std::vector<uint8_t> Poll(uint64_t nowMs) override {
        if (!m_answering || m_pieces.empty() || nowMs < m_due)
            return {};
        const std::string piece = m_pieces.front();
        m_pieces.pop_front();
        m_due = nowMs + 20;
        m_answering = !m_pieces.empty();
        return std::vector<uint8_t>(piece.begin(), piece.end());
    }
    // UINT64_MAX tells the caller that no event is pending.
    uint64_t NextEventMs() const override { return m_answering ? m_due : UINT64_MAX; }
    bool HungUp() const override { return false; }

    CFakeSystem m_system;
    sim::CIeee1284Peripheral m_peripheral;
    std::unique_ptr<CProgrammerLink> m_link;
    std::deque<std::string> m_pieces;
    std::string m_heard;
    bool m_answering = false;
    uint64_t m_due = 0;
};

inline std::unique_ptr<CWireEnd> MakeWireEnd(WireKind kind) {
    if (kind == WireKind::Registers)
        return std::make_unique<CRegisterWireEnd>();
    return std::make_unique<CPtyWireEnd>(kind);
}
