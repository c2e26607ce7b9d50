#pragma once
// Internal calls registered without the runtime's transition into native
// code. An ordinary internal call leaves the runtime's GC-unsafe mode on
// entry and comes back on return; a raw one stays in it, so it costs no more
// than a plain call, but a collection waits until it returns. Only calls
// that never block go in the list: no lock that a thread may hold while it
// calls into the runtime or for long, no I/O, no waiting on another thread,
// no managed callback. Allocating managed objects and raising exceptions
// are fine: the runtime's embedding functions need the unsafe mode a raw
// call already runs in.
//
// Threading: the list is constant; registration on the main thread.
// Errors: none; without the runtime's raw registration every name is
// registered the ordinary way.

// Whether the name ("Namespace.Class::Method") is in the list.
bool IsRawInternalCall(const char* name);
// The list, in byte order.
int GetRawInternalCallCount();
const char* GetRawInternalCallName(int index);
// Whether name index went through the raw registration in this process.
bool WasRegisteredRaw(int index);

// Registers the name raw when it is listed and the runtime has the raw
// registration, else the ordinary way.
void AddInternalCallToRuntime(const char* name, const void* function);

// Whether listed calls are registered raw in this process (the runtime is
// loaded and has the raw registration).
bool AreRawInternalCallsActive();

// Leaves the unsafe mode for the rest of the scope when raw calls are
// active: the slow path of a listed call that must take a lock which a
// thread may hold while it calls into the runtime (binding a new wrapper
// under the object-creation lock). Only in a listed call's own body, on a
// thread the runtime knows.
class RawCallBlockingScope
{
public:
    RawCallBlockingScope();
    ~RawCallBlockingScope();
    RawCallBlockingScope(const RawCallBlockingScope&) = delete;
    RawCallBlockingScope& operator=(const RawCallBlockingScope&) = delete;

private:
    void* m_Cookie = nullptr;
    void* m_StackMark = nullptr; // its address marks the frame for the runtime
    bool m_Entered = false;
};
