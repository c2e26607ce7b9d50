#pragma once
// VelkaEngine.Hash128, WWW, Caching, VelkaLogWriter and
// VelkaEventQueueSystem: the download request a script holds in its WWW
// (one reference from construction until disposal), the cache-or-download
// request behind WWW.LoadFromCacheOrDownload (a WWW of kind 2 over
// WWWCached), the current bundle cache, 128-bit hash texts, the console
// writer and the global event queue's address.
//
// Threading: main thread (the calls run from managed code on it).
// Errors: a disposed WWW raises NullReferenceException "WWW class has
// already been disposed." (not from InitWWW, INTERNAL_CALL_WWW, DestroyWWW
// or GetURL); a request whose policy refuses access raises
// SecurityException; a cache-served request's data calls log that only
// its bundle can be read; without a current cache the caching calls answer
// false or 0.

struct InternalCallTable;
extern const InternalCallTable kHash128Bindings;
extern const InternalCallTable kWWWBindings;
extern const InternalCallTable kCachingBindings;
extern const InternalCallTable kLogWriterBindings;
extern const InternalCallTable kEventQueueBindings;
