#pragma once

class CMainFrame;
class CSessionDocument;
class CSystem;

// The handlers of the shell's own boxes, the same in every front end: About
// (57664) and Response Window Options (2020).
void RegisterShellCommands(CMainFrame& frame, CSessionDocument& document, CSystem& system);
