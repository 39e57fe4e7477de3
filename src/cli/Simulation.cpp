#include "cli/Simulation.h"

struct CSimulation::CHost {};

CSimulation::CSimulation() = default;
CSimulation::~CSimulation() = default;

bool CSimulation::Start(const std::string&, std::string& error) {
    error = "this build has no simulator";
    return false;
}
