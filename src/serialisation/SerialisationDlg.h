#pragma once

#include <cstdint>
#include <string>

#include "common/Dialog.h"
#include "serialisation/SerialSettings.h"

class CDevice;
class CStationDatabase;

// The device's last byte address: (dataWidth / 8) * (topAddress + 1) - 1.
uint32_t LastByteAddress(const CDevice* device);

// Customize Serial Address (template 6030): the digit addresses below bytes
// used, as upper-case hexadecimal.
class CSerialAddressDlg : public CDialog {
public:
    CSerialAddressDlg(const CDevice* device, unsigned bytesUsed, uint32_t (&addresses)[8]);

    void OnInitDialog(CUserInterface& ui) override;
    // Every enabled box is checked (each failure told); two digits on one address
    // are refused. Only when all pass do the addresses go back.
    bool OnOK(CUserInterface& ui) override;
    void OnResetBigEndian(CUserInterface& ui);
    void OnResetLittleEndian(CUserInterface& ui);

    std::string digitText[8];
    bool digitEnabled[8] = {};

private:
    // The value of box k, or false after its message.
    bool CheckBox(CUserInterface& ui, unsigned k, uint32_t& value);
    void Reset(CUserInterface& ui, bool bigEndian);

    const CDevice* m_device;
    unsigned m_bytesUsed;
    uint32_t (&m_addresses)[8];
};

// Serialisation (template 6024) on the document's settings. OK changes the
// settings only when every check passed, so Cancel after a refused OK leaves
// them as they were.
class CSerialisationDlg : public CDialog {
public:
    CSerialisationDlg(CSerialSettings& settings, const CDevice* device, int enabled,
                      int socketCount, CStationDatabase* journal);

    void OnInitDialog(CUserInterface& ui) override;
    bool OnOK(CUserInterface& ui) override;

    void OnEnable(bool checked);
    void OnStorage(CUserInterface& ui, SerialStorage type);
    void OnPlacement(int index);
    void OnSocketUp();
    void OnSocketDown();
    void OnConfigure(CUserInterface& ui);

    // Control state, under the controls' numbers.
    bool enable = false;                                  // 8067
    SerialStorage storage = SerialStorage::AsciiDecimal;  // 8068-8071
    int placementIndex = 0;                               // 8111
    std::string socketText;                               // 8112
    std::string deviceAddressText;                        // 8072
    std::string bytesUsedText;                            // 9168
    std::string nextValueText;                            // 8074
    std::string nextValueBase;                            // 8076
    bool placementVisible = false;                        // 8117, 8111, 8113, 8112, 8115, 8116
    bool valuesEnabled = false;  // 8074, 9168, 8072, 8068-8071, 8119 (and 8111 when visible)
    bool socketEnabled = false;  // 8113, 8112, 8115, 8116

    uint32_t addresses[8] = {};  // the working copy
    // The result of OK: the check box's state.
    int enabledResult = 0;

    static constexpr size_t kTextLimit = 8;

private:
    void ApplyEnableRule();
    void ShowAddress();
    // Bytes used read from its box, or false after the standard message.
    bool ReadBytesUsed(CUserInterface& ui, unsigned& bytes);

    CSerialSettings& m_settings;
    const CDevice* m_device;
    int m_socketCount;
    CStationDatabase* m_journal;
};
