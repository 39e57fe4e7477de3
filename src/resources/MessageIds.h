#pragma once

#include <cstdint>

// Message numbers of the string table that the code names. A status code is one
// of these (0 is success).
using StatusCode = uint16_t;

inline constexpr StatusCode kSuccess = 0;
inline constexpr StatusCode kVerifyPass = 9051;
inline constexpr StatusCode kEmptyCheckPass = 9052;
inline constexpr StatusCode kTestVectorPass = 9053;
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
inline constexpr StatusCode kProgramPass = 9088;
inline constexpr StatusCode kUnavailable = 9095;      // free disk space that cannot be read
inline constexpr StatusCode kFailedToConnect = 9107;  // "Failed to connect with programmer"
inline constexpr StatusCode kTestArrayFailure = 9118;
inline constexpr StatusCode kHandlerFailures = 9119;
inline constexpr StatusCode kHandlerTimeOut = 9120;
inline constexpr StatusCode kMismatchedParts = 9121;
inline constexpr StatusCode kIllegalAddress = 9122;
inline constexpr StatusCode kFlashFail = 9123;
inline constexpr StatusCode kBoardFileLoadError = 9124;
inline constexpr StatusCode kBoardFileNotLoaded = 9125;
inline constexpr StatusCode kFileNotFound = 9126;
inline constexpr StatusCode kGeneralFileError = 9127;
inline constexpr StatusCode kMemoryAllocationError = 9128;
inline constexpr StatusCode kBufferOverflow = 9129;
inline constexpr StatusCode kDeviceNotSupported = 9131;
inline constexpr StatusCode kTransferError = 9134;
inline constexpr StatusCode kNotEnoughRam = 9170;
inline constexpr StatusCode kFileDownloadAborted = 9173;
inline constexpr StatusCode kWrongBitMode = 9243;
inline constexpr StatusCode kOperationInProgress = 9199;  // " ": lastStatus while a command runs

// Captions of result boxes.
inline constexpr unsigned kCaptionDeviceSelection = 9130;
inline constexpr unsigned kCaptionLoadError = 9132;
inline constexpr unsigned kCaptionProgrammingError = 9133;
inline constexpr unsigned kCaptionTransferError = 9134;
inline constexpr unsigned kCaptionError = 9135;

// Labels of the settings summary.
inline constexpr unsigned kLabelManufacturer = 9108;
inline constexpr unsigned kLabelDevice = 9110;
inline constexpr unsigned kLabelProgrammingMode = 9111;
inline constexpr unsigned kLabelPreProgramChecks = 9112;
inline constexpr unsigned kLabelSecurityFuses = 9113;
inline constexpr unsigned kLabelRamStart = 9114;
inline constexpr unsigned kLabelDeviceStart = 9115;
inline constexpr unsigned kLabelDeviceStop = 9116;
inline constexpr unsigned kLabelSerialisation = 9152;
inline constexpr unsigned kLabelEmulation = 9160;
inline constexpr unsigned kLabelPostProgramChecks = 9171;

// Section and key names of the response-window settings.
inline constexpr unsigned kKeyResponseWindow = 9145;
inline constexpr unsigned kKeyMessages = 9146;
inline constexpr unsigned kKeyHighLight = 9147;

// Pre- and post-program check choices. They are not strings themselves; the
// name of a choice is the string 1064 above it (8159 "None" is 9223).
inline constexpr int kPreCheckNone = 8159;
inline constexpr int kPreCheckIllegalBit = 8160;
inline constexpr int kPreCheckEmpty = 8161;
inline constexpr int kPostCheckNone = 8163;
inline constexpr int kPostCheckChecksum = 8164;
constexpr unsigned CheckChoiceName(int choice) {
    return static_cast<unsigned>(choice + 1064);
}

inline constexpr unsigned kAppTitle = 57344;
inline constexpr unsigned kVersionString = 4000;
inline constexpr unsigned kDocTemplate = 1000;
