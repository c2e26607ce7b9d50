#pragma once
// The liveness walk of the scripting runtime, for a runtime that has none
// of its own (the stock one): the stand-ins of the mono_velka_liveness_
// names of MonoFunctionList.h.
//
// How: the calculation starts with one full collection. While the world is
// still stopped after it (the collector's last event before restarting),
// the runtime's heap walk records every object with the objects it refers
// to, and the static reference fields of the root images are read; the
// questions of the calculation are then walks over that record, without
// the runtime. A collection may move objects, so the record holds only
// addresses taken while the world stood; the roots asked about later are
// wrappers and coroutine enumerators, which the engine pins with its GC
// handles. What a thread's stack alone holds is not seen.
//
// Threading: one calculation at a time, on a thread attached to the
// runtime (the main thread). Ownership: the state is the caller's from
// begin to end. Errors: when the record cannot be made (the collector did
// not stop, or no memory for the record), every wrapper the live-object
// source offers is reported instead (MonoStandIns.h), so the caller keeps
// what scripts may hold rather than losing it.
#include <cstdint>
#include <vector>

#include "Runtime/Mono/MonoTypes.h"

namespace StandIn
{
LivenessState* mono_velka_liveness_allocate_struct(MonoClass* filter, uint32_t capacity, LivenessReportCallback report, void* userData,
                                                   LivenessWorldCallback onWorldStop, LivenessWorldCallback onWorldStart);
void mono_velka_liveness_free_struct(LivenessState* state);
void mono_velka_liveness_stop_gc_world(LivenessState* state);
void mono_velka_liveness_start_gc_world(LivenessState* state);
void mono_velka_liveness_finalize(LivenessState* state);
LivenessState* mono_velka_liveness_calculation_begin(MonoClass* filter, uint32_t capacity, LivenessReportCallback report, void* userData,
                                                     LivenessWorldCallback onWorldStop, LivenessWorldCallback onWorldStart);
void mono_velka_liveness_calculation_end(LivenessState* state);
void mono_velka_liveness_calculation_from_root(MonoObject* root, LivenessState* state);
void mono_velka_liveness_calculation_from_statics(LivenessState* state);
}

// Whether the runtime offers what the walk is built on.
bool HasScriptingLivenessSupport();
// Forgets the profiler of an unloaded runtime.
void ResetScriptingLiveness();

// The images whose classes' static fields are the roots of the statics
// question (the engine's and the game's assemblies); none until set.
using LivenessStaticImageSource = void (*)(std::vector<MonoImage*>& images);
void SetLivenessStaticImageSource(LivenessStaticImageSource source);
LivenessStaticImageSource GetLivenessStaticImageSource();

// Failure injection: the next calculation finds no record, as if the
// collector had not stopped.
void FailNextLivenessRecordForTests();
// Whether the last calculation that began had its record.
bool LastLivenessCalculationHadRecord();
