#pragma once

#include <cstdio>
#include <string>

class CApplication;

// vantor-batch --update DIR: the programmer update from DIR as Begin runs it in
// the dialog, after a finished start-up. Each status line goes to err as it
// changes; the result goes to the response window (standard output). Returns
// kExitSuccess, or kExitUpdateFailed after printing the result text as the
// one-line reason.
int RunUpdateFromCommandLine(CApplication& app, const std::string& directory, std::FILE* err);
