#pragma once
// VelkaEngine.SystemInfo, Profiler and CrashReport: facts about the machine
// and the graphics device, and the surfaces of a player that has neither a
// profiler nor crash reports.
// Threading: main thread (the calls run from managed code on it).
// Errors: the two format queries raise ArgumentException for a format
// outside their enumeration; the three profiler setters log each time.
struct InternalCallTable;
extern const InternalCallTable kSystemInfoBindings;
extern const InternalCallTable kProfilerBindings;
extern const InternalCallTable kCrashReportBindings;
