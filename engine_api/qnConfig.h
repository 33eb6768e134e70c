// Build-wide definitions shared by the engine core, the plug-ins and the demo.
#pragma once

#include <cstdint>

// Symbols the engine core offers to plug-ins and programs.
#define QN_API __attribute__((visibility("default")))

// The one symbol a plug-in library exports.
#define QN_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace Quarnel_nsp {}
