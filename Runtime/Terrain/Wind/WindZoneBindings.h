#pragma once
// The internal calls of the scripts' "VelkaEngine.WindZone": the six
// properties, read and written as stored (a setter stores only a differing
// value, with no range check). A wrapper without a native zone raises the
// managed null-reference exception. Main thread, from scripts.
struct InternalCallTable;

extern const InternalCallTable kWindZoneBindings;
// The table's place in the core registrar list.
inline constexpr int kWindZoneCoreSlot = 52;
