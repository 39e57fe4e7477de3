/*
 * Gives the commands, menus, toolbar and keypad their numbers as compile-time constants. The same
 * number ties a command to its menu row, its toolbar slot and its prompt text, so a changed value
 * must change in the string table too. No command may be 0, because the menu tables use 0 for a
 * separator.
 */
#pragma once

// Command numbers of the main menu (1000), the edit menu (1001), the toolbar and
// the keypad. The status-bar prompt of a command is the string with its number.
using CommandId = unsigned;

// The main menu, the toolbar and the accelerators share 1000, so the number alone does not tell
// them apart: MenuPopups given kToolbar returns the main menu.
inline constexpr unsigned kMainMenu = 1000;
inline constexpr unsigned kEditMenu = 1001;
inline constexpr unsigned kToolbar = 1000;
inline constexpr unsigned kAccelerators = 1000;

// The block from 2000 has gaps, such as 2001 and 2021, so a number cannot be worked out from a
// command's position.
inline constexpr CommandId kCmdSelectDevice = 2000;
inline constexpr CommandId kCmdCommsSetup = 2002;
inline constexpr CommandId kCmdProgramChecks = 2003;
inline constexpr CommandId kCmdSecurityFuse = 2004;
inline constexpr CommandId kCmdBitMode = 2005;
inline constexpr CommandId kCmdSerialisation = 2006;
inline constexpr CommandId kCmdProgram = 2007;
inline constexpr CommandId kCmdLoad = 2008;
inline constexpr CommandId kCmdVerify = 2009;
inline constexpr CommandId kCmdEmptyCheck = 2010;
inline constexpr CommandId kCmdVectorTest = 2011;
inline constexpr CommandId kCmdChecksum = 2012;
inline constexpr CommandId kCmdLinkCount = 2013;
inline constexpr CommandId kCmdCrc = 2014;
inline constexpr CommandId kCmdEditMemory = 2015;
inline constexpr CommandId kCmdLimits = 2016;
inline constexpr CommandId kCmdKeypad = 2017;
inline constexpr CommandId kCmdSendFile = 2018;
inline constexpr CommandId kCmdReceiveFile = 2019;
inline constexpr CommandId kCmdResponseOptions = 2020;
inline constexpr CommandId kCmdGoto = 2023;
inline constexpr CommandId kCmdBlockMove = 2025;
inline constexpr CommandId kCmdFill = 2026;
inline constexpr CommandId kCmdExitEdit = 2028;
inline constexpr CommandId kCmdUpdateProgrammer = 2031;
inline constexpr CommandId kCmdDataFiles = 2032;
inline constexpr CommandId kCmdEmulation = 2034;
inline constexpr CommandId kCmdStatistics = 2035;
inline constexpr CommandId kCmdBatch = 2036;
inline constexpr CommandId kCmdAppAbout = 57664;
inline constexpr CommandId kCmdAppExit = 57665;
inline constexpr CommandId kCmdViewToolbar = 59392;
inline constexpr CommandId kCmdViewStatusBar = 59393;
