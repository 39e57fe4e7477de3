#pragma once

// Dialog template numbers and the control numbers of each dialog, grouped by
// dialog. The numbers are the program's own and are kept exactly.

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

namespace AboutBox {
inline constexpr int kTemplate = 6000;
inline constexpr int kModel = 3003;
inline constexpr int kSerialNumber = 3004;
inline constexpr int kRevision = 3005;
inline constexpr int kVersion = 3006;
inline constexpr int kSerialNumberLabel = 3007;
inline constexpr int kFreeDisk = 8012;
}  // namespace AboutBox

namespace DeviceSelectDlg {
inline constexpr int kTemplate = 6001;
inline constexpr int kDevices = 8010;
inline constexpr int kManufacturers = 8045;
inline constexpr int kUnusedText1 = 8079;
inline constexpr int kUnusedText2 = 8080;
inline constexpr int kManufacturerSearch = 8156;
inline constexpr int kDeviceSearch = 8157;
}  // namespace DeviceSelectDlg

namespace CommsSetupDlg {
inline constexpr int kTemplate = 6002;
inline constexpr int kPort = 8015;
inline constexpr int kBaud = 8016;
inline constexpr int kParity = 8017;
inline constexpr int kStopBits = 8018;
}  // namespace CommsSetupDlg

namespace SplashBox {
inline constexpr int kTemplate = 6003;
inline constexpr int kVersion = 3006;
}  // namespace SplashBox

namespace BitModeDlg {
inline constexpr int kTemplate = 6004;
inline constexpr int kModes = 8029;
inline constexpr int kHighByteCaption = 8052;
inline constexpr int kLowByteCaption = 8053;
inline constexpr int kHighByteValue = 8054;
inline constexpr int kLowByteValue = 8055;
}  // namespace BitModeDlg

namespace SecurityFuseDlg {
inline constexpr int kTemplate = 6005;
inline constexpr int kEnable = 8019;
inline constexpr int kFuses = 8162;
}  // namespace SecurityFuseDlg

namespace LimitsDlg {
inline constexpr int kTemplate = 6006;
inline constexpr int kRamStart = 8030;
inline constexpr int kDeviceStart = 8031;
inline constexpr int kDeviceStop = 8034;
}  // namespace LimitsDlg

namespace DeviceNumberDlg {
inline constexpr int kTemplate = 6007;
inline constexpr int kDevice0 = 8046;  // Device 1 to 3 follow in order
inline constexpr int kDevice3 = 8049;
}  // namespace DeviceNumberDlg

// The keypad's buttons carry the command numbers of CommandIds.h; Done is kIdOk.
namespace KeypadDlg {
inline constexpr int kTemplate = 6008;
}  // namespace KeypadDlg

namespace ResponseOptionsDlg {
inline constexpr int kTemplate = 6009;
inline constexpr int kMessages = 8050;
inline constexpr int kHighlight = 8051;
}  // namespace ResponseOptionsDlg

namespace TransferProgressDlg {
inline constexpr int kTemplate = 6011;
inline constexpr int kStatus = 8056;
inline constexpr int kCancel = 8033;
inline constexpr int kProgress = 8139;
inline constexpr int kKilobytes = 8149;
inline constexpr int kPercent = 8151;
}  // namespace TransferProgressDlg

// The six please-wait boxes share the status line.
namespace WaitDlg {
inline constexpr int kCrc = 6012;
inline constexpr int kChecksum = 6013;
inline constexpr int kProgramming = 6014;
inline constexpr int kVerify = 6015;
inline constexpr int kLoad = 6017;
inline constexpr int kBlockMove = 6023;
inline constexpr int kStatus = 8056;
}  // namespace WaitDlg

namespace ExitDlg {
inline constexpr int kTemplate = 6016;
inline constexpr int kReturnToLocal = 8057;
}  // namespace ExitDlg

namespace FillDlg {
inline constexpr int kTemplate = 6018;
inline constexpr int kPattern = 8058;
inline constexpr int kStart = 8059;
inline constexpr int kEnd = 8060;
inline constexpr int kEntireRam = 8155;
}  // namespace FillDlg

namespace ResultDlg {
inline constexpr int kTemplate = 6019;
inline constexpr int kText = 8032;
}  // namespace ResultDlg

namespace GotoDlg {
inline constexpr int kTemplate = 6020;
inline constexpr int kAddress = 8061;
}  // namespace GotoDlg

namespace BlockMoveDlg {
inline constexpr int kTemplate = 6022;
inline constexpr int kStart = 8063;
inline constexpr int kDestination = 8064;
inline constexpr int kSize = 8065;
}  // namespace BlockMoveDlg

namespace SerialisationDlg {
inline constexpr int kTemplate = 6024;
inline constexpr int kEnable = 8067;
inline constexpr int kAsciiDecimal = 8068;  // then ASCII Hex, BCD, Hex
inline constexpr int kHex = 8071;
inline constexpr int kDeviceAddress = 8072;
inline constexpr int kNextValue = 8074;
inline constexpr int kNextValueBase = 8076;
inline constexpr int kPlacement = 8111;
inline constexpr int kSocket = 8112;
inline constexpr int kSocketLabel = 8113;
inline constexpr int kSocketUp = 8115;
inline constexpr int kSocketDown = 8116;
inline constexpr int kPlacementGroup = 8117;
inline constexpr int kConfigure = 8119;
inline constexpr int kBytesUsed = 9168;
}  // namespace SerialisationDlg

namespace UpdateDlg {
inline constexpr int kTemplate = 6025;
inline constexpr int kStatus = 8089;
inline constexpr int kDirectory = 8168;
inline constexpr int kBrowse = 8170;
}  // namespace UpdateDlg

namespace DataPathDlg {
inline constexpr int kTemplate = 6027;
inline constexpr int kDirectory = 8090;
inline constexpr int kBrowse = 8152;
}  // namespace DataPathDlg

namespace StatisticsDlg {
inline constexpr int kTemplate = 6029;
inline constexpr int kReset = 8091;
inline constexpr int kProgramHandled = 8092;
inline constexpr int kVerifyHandled = 8093;
inline constexpr int kProgramPassed = 8094;
inline constexpr int kFailedPreProgram = 8095;
inline constexpr int kProgramFailed = 8096;
inline constexpr int kFailedVectorTest = 8097;
inline constexpr int kVerifyFailed = 8098;
inline constexpr int kVerifyPassed = 8099;
}  // namespace StatisticsDlg

// The digit edits are not in digit order: 0-3 are 8122-8125, then 8119, 8118,
// 8120, 8121.
namespace SerialAddressDlg {
inline constexpr int kTemplate = 6030;
inline constexpr int kDigitEdits[8] = {8122, 8123, 8124, 8125, 8119, 8118, 8120, 8121};
inline constexpr int kDigitLabel0 = 8128;  // then 8129 to 8135
inline constexpr int kResetBigEndian = 8126;
inline constexpr int kResetLittleEndian = 8127;
}  // namespace SerialAddressDlg

namespace FileOptionsPanel {
inline constexpr int kTemplate = 6031;
inline constexpr int kRamStart = 8140;
inline constexpr int kRamStop = 8142;
inline constexpr int kOffset = 8144;
inline constexpr int kFormat = 8145;
inline constexpr int kRamStartLabel = 8146;
inline constexpr int kRamStopLabel = 8147;
inline constexpr int kOffsetLabel = 8148;
}  // namespace FileOptionsPanel

namespace ProgramChecksDlg {
inline constexpr int kTemplate = 6033;
inline constexpr int kPreCheck = 8165;
inline constexpr int kPostCheck = 8166;
}  // namespace ProgramChecksDlg

// The memory editor's address box.
inline constexpr int kEditorAddressBox = 8158;
