#pragma once
// The "Qorn" module: the transport's script bindings, registered with the
// module manager; its clean-up shuts a running transport down.
// Threading: main thread.
void RegisterModule_Qorn();
void RegisterQornInternalCalls();
