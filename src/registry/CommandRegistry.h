#pragma once

class CApplication;
class CSystem;

// The one place where every subsystem's command handlers are registered with the
// main frame, so that the menus, the toolbar, the keypad and the batch
// interpreter of every front end reach the same handler. Each subsystem keeps
// its own Register…Commands beside its rules; this only calls them.
void RegisterCommands(CApplication& app, CSystem& system);
