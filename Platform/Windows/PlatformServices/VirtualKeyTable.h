#pragma once
// Windows virtual-key codes to the engine's key codes, for raw keyboard
// input. The table keeps the quirks the input code relies on: the generic
// shift (0x10) and alt (0x12) codes give 0 while the generic control code
// (0x11) gives left control (306).
//
// Threading: InitVirtualKeyTable on the main thread at start-up; the table is
// read-only afterwards. Errors: none; unlisted codes give 0 (no key).
#include <cstdint>

// Fills the table once; later calls return at once.
void InitVirtualKeyTable();
// Indexed by virtual-key code; all zero until InitVirtualKeyTable.
extern uint32_t VirtualKeyToKeyCode[256];
