#pragma once
// Object.DontDestroyOnLoad and Application.DontDestroyOnLoad (one
// function): the object is kept through single scene loads. Their tables
// join the core list's Object and Application slots.
// Threading: main thread (the calls run from managed code on it).
// Errors: none; a null or destroyed object does nothing.
struct InternalCallTable;
extern const InternalCallTable kObjectSceneBindings;
extern const InternalCallTable kApplicationSceneBindings;
