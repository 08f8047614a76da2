#pragma once
// Where the program's diagnostics go.

// Attaches to the console of the parent process, or opens a console of its own when a debugger
// is present; standard output and error then write to it, unless they already lead to a file
// or a pipe. True when a console was attached.
bool AttachConsoleForDiagnostics();

// Opens a console for the process and points standard output and error at it.
bool AttachDebugConsole();
