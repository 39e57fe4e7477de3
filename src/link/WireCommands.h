#pragma once

// The command texts of the programmer's remote protocol, by their string-table
// numbers. These are wire commands, not the menu commands of resources/CommandIds.h
// (the Bit Mode menu command and the "RM\r" query are different things); only
// link/ sends them.

inline constexpr unsigned kWireCrc = 9012;  // also the open link count
inline constexpr unsigned kWireChecksum = 9015;
inline constexpr unsigned kWireDeviceDetails = 9017;
inline constexpr unsigned kWireQueryRamStart = 9018;
inline constexpr unsigned kWireQueryDeviceStart = 9019;
inline constexpr unsigned kWireQueryRamStop = 9020;
inline constexpr unsigned kWireQueryLsb = 9022;
inline constexpr unsigned kWireLoad = 9024;
inline constexpr unsigned kWireEmptyCheck = 9025;
inline constexpr unsigned kWireVerify = 9026;
inline constexpr unsigned kWireVectorTest = 9027;
inline constexpr unsigned kWireSelect = 9028;       // "S0 %s\r"
inline constexpr unsigned kWireFormatProbe = 9029;  // "S1 %s\r"
inline constexpr unsigned kWireProbeFuse = 9030;
inline constexpr unsigned kWireSetBitMode = 9031;  // "SM %s \r"
inline constexpr unsigned kWireLsbOdd = 9032;
inline constexpr unsigned kWireLsbEven = 9033;
inline constexpr unsigned kWireIoFormat = 9034;
inline constexpr unsigned kWireRamStart = 9035;
inline constexpr unsigned kWireRamStop = 9036;
inline constexpr unsigned kWireOffset = 9037;
inline constexpr unsigned kWireDeviceStart = 9038;
inline constexpr unsigned kWireUpload = 9039;
inline constexpr unsigned kWireProgramP0 = 9040;
inline constexpr unsigned kWireProgramP1 = 9041;
inline constexpr unsigned kWireRamSize = 9042;
inline constexpr unsigned kWireDownload = 9043;
inline constexpr unsigned kWireSocket = 9044;
inline constexpr unsigned kWireFuses = 9045;
inline constexpr unsigned kWireBitMode = 9046;
inline constexpr unsigned kWireLocal = 9047;
inline constexpr unsigned kWireFill = 9048;
inline constexpr unsigned kWireIdentity = 9153;
inline constexpr unsigned kWireDefaultDevice = 9154;
inline constexpr unsigned kWireUpdate = 9155;
inline constexpr unsigned kWireVersion = 9157;
inline constexpr unsigned kWireEmulation = 9159;
inline constexpr unsigned kWireEmulationOn = 9161;
inline constexpr unsigned kWireEmulationOff = 9162;
inline constexpr unsigned kWireFailedSockets = 9163;
inline constexpr unsigned kWireOccupiedSockets = 9166;
inline constexpr unsigned kWireDestination = 9167;
inline constexpr unsigned kWireBlockMove = 9169;
inline constexpr unsigned kWireQueryFuses = 9172;
inline constexpr unsigned kWireDeviceKind = 9197;
inline constexpr unsigned kWireFillUnprogrammed = 9198;
inline constexpr unsigned kWireQueryPreCheck = 9221;
inline constexpr unsigned kWirePreCheck = 9222;
