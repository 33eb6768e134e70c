// Build-wide definitions shared by the engine core, the plug-ins and the demo.
#pragma once

#include <cstdint>

// Symbols the engine core offers to plug-ins and programs. A DLL exports
// only what is marked, and its users must import it as such: the engine
// core's own build defines QN_BUILDING_ENGINE_CORE.
#ifdef _WIN32
#ifdef QN_BUILDING_ENGINE_CORE
#define QN_API __declspec(dllexport)
#else
#define QN_API __declspec(dllimport)
#endif
#define QN_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define QN_API __attribute__((visibility("default")))
// The one symbol a plug-in library exports.
#define QN_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace Quarnel_nsp {}
