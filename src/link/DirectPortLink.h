#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/NibbleHandshake.h"
#include "link/PortRegisters.h"
#include "link/Transport.h"

class CSystem;

// The parallel port driven at its registers: bytes to the programmer with the
// compatibility strobe, bytes from it in IEEE 1284 reverse nibble mode
// (CNibbleHandshake), the registers reached through ppdev on this machine and
// through the simulated peripheral in the tests.
//
// Every programmer model, the one that answers on a parallel port included, gets
// its bytes through the strobe handshake: a byte that was not taken is a failed
// write, never one counted as sent.
class CDirectPortLink : public CTransport {
public:
    static constexpr uint32_t kSearchReplyMs = 10;
    static constexpr uint32_t kDrainByteMs = 100;
    static constexpr unsigned kBases[3] = {0x378, 0x278, 0x3BC};
    static constexpr int kNotConnected = -801;
    // A purge stops after this many bytes.
    static constexpr size_t kByteLimit = 65536;

    // The registers of a parport device, or null with the reason in error.
    using RegisterOpener =
        std::function<std::unique_ptr<CPortRegisters>(const std::string& path, std::string& error)>;
    // The parport device at a base address, empty when none is there.
    using BaseLookup = std::function<std::string(unsigned base)>;

    // portNumber 0 is LPT1. configuredDevice: the parport device set for this
    // port, used as it is; empty: the devices at the three base addresses are
    // tried in their order, then fallbackDevice, and the first whose programmer
    // answers "\r" within kSearchReplyMs is kept.
    CDirectPortLink(CSystem& system, int portNumber, const std::string& configuredDevice,
                    const std::string& fallbackDevice, RegisterOpener opener = nullptr,
                    BaseLookup lookup = nullptr);
    ~CDirectPortLink() override;

    long Write(const uint8_t* bytes, size_t count) override;
    // One byte at a time: the reverse channel has no way to say "nothing more"
    // quicker than a byte's time-out.
    long Read(CUserInterface* window, uint8_t* buffer, size_t count, uint32_t timeoutMs) override;
    void Purge(Queue queue) override;
    Wire Kind() const override { return Wire::Registers; }

    int CheckConnection(uint32_t& flags) override;
    std::string LastError() const override;

    virtual bool NegotiateNibbleMode(uint32_t timeoutMs);

    // The parport device the transport settled on; empty when none answered.
    const std::string& Device() const { return m_device; }
    CNibbleHandshake* Handshake() { return m_handshake.get(); }
    bool Connected() const { return m_connected; }

private:
    bool Use(const std::string& path, bool probe);
    // A handshake step failed: when the status lines read as an empty port,
    // the programmer went, and from now on LastError says so.
    void CheckLost();
    // Sends "\r" and waits for a reply ending in a prompt.
    bool Answers();

    CSystem& m_system;
    RegisterOpener m_opener;
    std::unique_ptr<CPortRegisters> m_registers;
    std::unique_ptr<CNibbleHandshake> m_handshake;
    std::string m_device;
    std::string m_error;
    bool m_connected = false;
    // The first read after a write waits for the next tick: the programmer
    // needs a moment before it answers.
    bool m_wroteSinceRead = false;
};
