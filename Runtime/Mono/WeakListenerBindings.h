#pragma once
// VelkaEngine.WeakListenerBindings: calls the persistent listeners of a
// script event, each method of a kept method array on one target.
// Threading: main thread.
// Errors: none raised; a listener's exception is logged with "Error
// Invoking VelkaEvent" and the next listener still runs. A null target, a
// handle that holds no array, or an array of anything but methods calls
// nothing (element by element).
struct InternalCallTable;
extern const InternalCallTable kWeakListenerBindings;
