#include "app/SerialisationBridge.h"

#include "app/MainFrame.h"
#include "app/SessionDocument.h"

CSerialEnvironment CSerialisationBridge::Environment() {
    CSerialisationState& state = m_document.serialisation;
    CResponseLog& log = m_frame.DocumentLog();
    // The values are matched by position, so their order must follow CSerialEnvironment. The
    // lambdas capture this, state and log by reference and must not be called after the bridge,
    // the document or the log is gone.
    return CSerialEnvironment{
        m_frame.UserInterface(),
        m_frame.Link(),
        m_document.context,
        log,
        state.settings,
        state.Journal(),
        m_frame.programmerInfo.socketCount,
        m_frame.programmerInfo.identity,
        [this] { return m_frame.DeviceSelection().GetProgrammerRamSize(); },
        [this] { return m_frame.DeviceOperations().ApplyLimits(m_document.context.limits); },
        [this, &state, &log] {
            // A failed save is only written to the log; the run is not told of it.
            std::string error;
            if (!state.Persist(m_store, m_document.context.serialisationEnabled, error))
                log.AddText("Error: " + error);
        },
        &m_frame.events};
}

CSerialNumberRun& CSerialisationBridge::Run() {
    return m_document.serialisation.run;
}

bool CSerialisationBridge::Reserve() {
    return Run().Reserve(Environment());
}

// Only a result of 1 counts as success; any other value becomes false.
bool CSerialisationBridge::DownloadSerialNumber() {
    return Run().DownloadSerialNumber(Environment()) == 1;
}

int CSerialisationBridge::ChooseLane() {
    return Run().ChooseLane(Environment());
}

void CSerialisationBridge::AfterProgram(ProgramOutcome outcome) {
    Run().AfterProgram(Environment(), outcome);
}

void CSerialisationBridge::Abort() {
    Run().Abort(Environment());
}

void CSerialisationBridge::Abandoned() {
    Run().Abandoned(Environment());
}
