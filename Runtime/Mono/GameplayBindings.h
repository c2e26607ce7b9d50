#pragma once
// The internal calls behind the engine assembly's component queries and
// messages by name (GameObject and Component) and
// Application.Quit (MonoHooks::applicationQuit). Registered with the engine's own internal calls when the
// domain is set up.
//
// Threading: main thread (the calls run from managed code on it).
// Errors: a dead or null object raises NullReferenceException, a null type
// ArgumentException.
struct InternalCallTable;
extern const InternalCallTable kGameplayApplicationBindings;
