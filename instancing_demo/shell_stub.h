// The shell's error box for programs that drive the demo object without the
// shell (the demo's tests, the benchmark runner): link instancing_demo_shell_stub
// and each text is kept here, and written to standard error, instead of shown.
#pragma once

#include <string>
#include <vector>

// Every text showErrorBox was given since the last clear.
extern std::vector<std::string> g_errorBoxes;
