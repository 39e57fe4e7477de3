/*
 * Starts an in-process simulator of a named model and holds it, with its device path, for the life
 * of the object.
 */
#include "cli/Simulation.h"

#include "sim/Models.h"
#include "sim/PtyHost.h"

struct CSimulation::CHost {
    std::unique_ptr<sim::CPtyHost> pty;
};

CSimulation::CSimulation() = default;

CSimulation::~CSimulation() {
    // After StartInProcess has failed m_host is set but its pty is null, so both are tested.
    if (m_host && m_host->pty)
        m_host->pty->stop();
}

bool CSimulation::Start(const std::string& model, std::string& error) {
    if (!sim::FindModel(model)) {
        error = "unknown model '" + model + "'";
        return false;
    }
    sim::Options options;
    options.model = model;
    m_host = std::make_unique<CHost>();
    m_host->pty = sim::StartInProcess(options, &error);
    if (!m_host->pty)
        return false;
    m_devicePath = m_host->pty->slavePath();
    return true;
}
