// Build-wide definitions shared by the engine core, the plug-ins and the demo.
#pragma once

#include <cstdint>

// QN_API marks what the engine core offers to plug-ins and programs: the
// build generates it (CMake's GenerateExportHeader, see engine_core/), as
// dllexport inside Quarnel_Main.dll and dllimport for its users on Windows,
// and as default visibility on Linux, where the library hides the rest.
#include "qnApiExport.h"

namespace Quarnel_nsp {}
