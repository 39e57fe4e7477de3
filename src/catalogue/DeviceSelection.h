#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/CommandRouter.h"
#include "common/ModelCapabilities.h"
#include "resources/MessageIds.h"

class CDevice;
class CManufacturer;
class CProgrammerLink;
class CResponseLog;
class CSettingsStore;
class CStatistics;
class CUserInterface;
struct CDeviceContext;

// What the device commands need to know of the connected programmer.
using CProgrammerFacts = CModelCapabilities;

// Everything a device command works with; the main window lends its own.
struct CDeviceEnvironment {
    CUserInterface& ui;
    CProgrammerLink& link;
    CDeviceContext& context;
    CResponseLog& log;
    CStatistics& statistics;
    CSettingsStore& settings;
    int& busy;
    StatusCode& lastStatus;
    CProgrammerFacts facts;
};

// Device selection and the bit mode: the Select Device and Bit Mode commands,
// the selection transaction that asks the programmer what the chosen device is,
// and restoring the saved selection after the data file was read.
class CDeviceSelection {
public:
    explicit CDeviceSelection(const CDeviceEnvironment& environment) : m_env(environment) {}

    // Commands 2000 and 2005.
    void OnSelectDevice();
    void OnBitMode();

    // The saved manufacturer and device, else the defaults, made the current and
    // previous selection; null when no device results. quiet: without the two
    // "not found" boxes, as at start-up.
    CDevice* RestoreSavedSelection(bool quiet);
    // The format index from the settings, then the selection transaction.
    void SelectRestoredDevice();
    // Both, as after every reload of the data file: 1, or 0 when no device resulted.
    int RestoreSelection();

    // The default manufacturer, or null after telling the person the data file
    // is unusable (QuitRequested is then true: the program must end).
    CManufacturer* DefaultManufacturer();
    // The default device of a manufacturer, or the catalogue's blank device.
    CDevice* DefaultDevice(CManufacturer& manufacturer);
    bool QuitRequested() const { return m_quitRequested; }

    // keepCounts: the device is the one the statistics count (selected again
    // after a programmer update), whose counts stay.
    void SelectDeviceOnProgrammer(std::string_view code, bool keepCounts = false);
    void ReadDeviceDetails();
    void ParseDeviceDetails(std::string_view reply);
    // The programmer's mode of the current device: its bitMode, and the set size
    // and bytes per address of the limits ("8 Bit" when it cannot be read).
    void ReadCurrentBitMode();
    // Bytes per word 1, 2 or 4, or -1 when the mode cannot be read.
    int ReadBitModeGeometry(int& devicesPerSet, int& gangs);
    // 1 even, 0 odd, -1 on failure.
    int ReadLsb();
    void OnGetIOFormats();
    void ReadValidFuses();
    void ReadRamStart();
    void ReadRamStop();
    int ReadDeviceStart();
    // 0 when the size cannot be read.
    uint32_t GetProgrammerRamSize();

    void SendBitMode(uint16_t bitModeId);
    // even: 1 even, 0 odd. 1 on success.
    int SetLsb(int even);
    uint16_t BitModeFromGeometry(int dataWidth, int devicesPerSet, int gangs, int bytesPerWord);
    void SetFuses(uint32_t mask);

private:
    CDevice* Device() const;
    void AddText(const std::string& text);

    CDeviceEnvironment m_env;
    bool m_quitRequested = false;
};

// Select Device (2000) and Bit Mode (2005), each on a selection made afresh
// over the frame's current link and document.
void RegisterSelectionCommands(CCommandRouter& router,
                               const std::function<CDeviceSelection()>& selection);
