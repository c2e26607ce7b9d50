#pragma once
// VelkaEngine.Experimental.Networking: the script side of web requests. The
// managed request and handlers each hold their native object's pointer in
// their first field and own one reference of it; a request keeps its
// handlers' managed objects alive while it has them.
// Threading: main thread, except InternalDestroy, which the collector's
// finalizer thread may run (references and abort are thread-safe).
// Errors: a destroyed object raises NullReferenceException with its class's
// message; a change to a sent request raises InvalidOperationException
// before anything changes.
struct InternalCallTable;
extern const InternalCallTable kUploadHandlerBindings;
extern const InternalCallTable kDownloadHandlerBindings;
extern const InternalCallTable kVelkaWebRequestBindings;

// The three tables in order: upload handlers, download handlers, requests.
void RegisterWebRequestInternalCalls();

// The overridable methods of the managed DownloadHandler that script
// handlers call, looked up once (an error for each one missing) and again
// after every assembly reload. Main thread.
void ResolveDownloadHandlerMethods(bool forced);
void ForceResolveDownloadHandlerMethods();
