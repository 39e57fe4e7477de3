#pragma once

#include <memory>
#include <string>

// A simulated programmer served in this process on a pseudo-terminal, for
// --simulate: the port is bound to its device path and the program above the
// transport cannot tell it from hardware.
class CSimulation {
public:
    CSimulation();
    ~CSimulation();
    CSimulation(const CSimulation&) = delete;
    CSimulation& operator=(const CSimulation&) = delete;

    // False with a one-line reason; a reason beginning "unknown model" means
    // the name was wrong.
    bool Start(const std::string& model, std::string& error);
    const std::string& DevicePath() const { return m_devicePath; }

private:
    struct CHost;
    std::unique_ptr<CHost> m_host;
    std::string m_devicePath;
};
