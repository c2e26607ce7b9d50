#pragma once
// VelkaEngine.Display: the extra monitors of multi-display output, over the
// shell's display records. A managed Display holds its display index in its
// native pointer field. The table is the shell's: it joins the core list's
// Display slot when the shell wiring is installed, before scripting loads.
//
// Threading: main thread only (the display records are).
// Errors: none raised; an index outside the display list leaves the
// outputs as they were.
struct InternalCallTable;
extern const InternalCallTable kDisplayBindings;

inline constexpr int kDisplayCoreSlot = 29;

// Adding twice changes nothing.
void AddDisplayInternalCalls();
void RemoveDisplayInternalCalls();
