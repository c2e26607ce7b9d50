#pragma once
// The native events handed to scripts. A managed Event holds one reference
// to its record, and so does the GUI state while a script's record is its
// current event; the last reference frees the record. Pointers coming back
// from managed code are accepted only while they name a live record here, so
// a script passing any other address changes nothing.
// Threading: any thread (finalizers release from the runtime's finalizer
// thread); one lock guards the table. Records are read and written without
// it by whoever holds a reference.
struct InputEvent;

namespace GUIEventRegistry
{
// A new record (a copy of source when given) with one reference.
InputEvent* Create(const InputEvent* source = nullptr);
// Adds a reference; false (and nothing changes) for an address that is no
// live record.
bool Retain(InputEvent* event);
// Drops a reference; the last one frees the record. An unknown address is ignored.
void Release(InputEvent* event);
// 0 for an address that is no live record.
int ReferenceCount(const InputEvent* event);
} // namespace GUIEventRegistry
