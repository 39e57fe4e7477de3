#pragma once

#include <cstdio>
#include <string>

class CApplication;
class CSystem;

// Runs a batch file in a started application (the end of start-up) and returns
// the run's exit status. Lines that could not run go to err as FILE:LINE: why.
// Without a person, Retry is taken at most three times for one line.
// answered: the boxes have an answer chosen for them (--answer); without it and
// without a person, a failure's box takes Abort.
int RunBatchFile(CApplication& app, CSystem& system, const std::string& path, bool person,
                 FILE* err, bool answered = false, const std::string& shownName = "");

// --events json: every event of the run as one JSON object per line.
class CEventStream;
// Returns the observer's handle in events.
int AddJsonEvents(CEventStream& events, FILE* out);
