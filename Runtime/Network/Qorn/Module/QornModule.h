#pragma once
// The "Qorn" module: the transport's script bindings, registered with the
// module manager; its clean-up shuts a running transport down.
// Threading: main thread.
struct CommonScriptingClasses;

void RegisterModule_Qorn();
void RegisterQornInternalCalls();
// The player loop's networking step: NetworkIdentity.QornStaticUpdate of a
// game that ships the networking assembly, once a frame; nothing without it.
void QornStaticUpdate();
// The same over a given common-class table (null: nothing).
void RunQornStaticUpdate(const CommonScriptingClasses* common);
