#pragma once
// VelkaEngine.MonoBehaviour: delayed calls by name (Invoke and its kin over
// the delayed-call manager), coroutines started and stopped on the script
// component, and the immediate-mode GUI's layout flag.
// Threading: main thread (the calls run from managed code on it).
// Errors: the coroutine calls check, in this order, a null routine
// (NullReferenceException "(null)"), the behaviour itself (the bare
// null-reference exception) and that it is a script component
// (ArgumentException); a repeat rate that is neither 0 nor above 0.00001
// raises the engine exception. A start the engine refuses logs and answers
// null.
struct InternalCallTable;
extern const InternalCallTable kMonoBehaviourBindings;
