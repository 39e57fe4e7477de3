#pragma once

#include <cstdint>

// Message numbers of the string table that the code names. A status code is one
// of these (0 is success).
using StatusCode = uint16_t;

inline constexpr StatusCode kSuccess = 0;
inline constexpr StatusCode kProgramFail = 9054;
inline constexpr StatusCode kVerifyFail = 9055;
inline constexpr StatusCode kSecurityFuseFail = 9056;
inline constexpr StatusCode kTestVectorsFail = 9057;
inline constexpr StatusCode kProgrammerMemoryFail = 9058;
inline constexpr StatusCode kElectronicIdFail = 9059;
inline constexpr StatusCode kCommError = 9060;  // "Communication Error with Programmer"
inline constexpr StatusCode kIllegalBitPattern = 9061;
inline constexpr StatusCode kDeviceNotEmpty = 9062;
inline constexpr StatusCode kNotSupported = 9065;  // "Command Not Supported By Programmer."
inline constexpr StatusCode kCommandAborted = 9066;
inline constexpr StatusCode kDeviceConnectionError = 9067;
inline constexpr StatusCode kDeviceReversed = 9068;
inline constexpr StatusCode kFileOutOfRange = 9069;
inline constexpr StatusCode kFileDownloadError = 9070;
inline constexpr StatusCode kWrongAdaptor = 9071;
inline constexpr StatusCode kWrongDevice = 9072;
inline constexpr StatusCode kNoTestVectors = 9081;
inline constexpr StatusCode kFailedToConnect = 9107;  // "Failed to connect with programmer"
inline constexpr StatusCode kTestArrayFailure = 9118;
inline constexpr StatusCode kWrongBitMode = 9243;
inline constexpr StatusCode kOperationInProgress = 9199;  // lastStatus while a command runs

inline constexpr unsigned kAppTitle = 57344;
inline constexpr unsigned kVersionString = 4000;
inline constexpr unsigned kDocTemplate = 1000;
