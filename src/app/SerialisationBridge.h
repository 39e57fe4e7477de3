#pragma once

#include "operations/DeviceOperations.h"
#include "serialisation/SerialNumberRun.h"

class CMainFrame;
class CSessionDocument;
class CSettingsStore;

// Program's serialisation steps on the document's serial-number run, over the
// frame's current link: the one place where the programming cycle and the
// serial-number journal meet.
class CSerialisationBridge : public CSerialisationHooks {
public:
    CSerialisationBridge(CMainFrame& frame, CSessionDocument& document, CSettingsStore& store)
        : m_frame(frame), m_document(document), m_store(store) {}

    bool Reserve() override;
    bool DownloadSerialNumber() override;
    int ChooseLane() override;
    void AfterProgram(ProgramOutcome outcome) override;
    void Abort() override;
    void Abandoned() override;

private:
    CSerialEnvironment Environment();
    CSerialNumberRun& Run();

    CMainFrame& m_frame;
    CSessionDocument& m_document;
    CSettingsStore& m_store;
};
