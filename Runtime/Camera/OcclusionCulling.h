#pragma once
// The occlusion module: IUmbra over the occlusion runtime layer
// (External/Umbra). The layer loads no tome, so in this player every camera
// culls by frustum; the module's own steps (visibility lists, merging, gate
// bits, box and sphere tests) are complete and run as soon as a tome exists.
// Threading: set-up and clean-up on the main thread; see IUmbra.h for the rest.
// Ownership: the module object is made by set-up (kMemCulling) and deleted by
// clean-up, which installs null.
#include "External/Umbra/UmbraRuntime.h"

struct IndexList;

// The query workspace every query allocates from kMemTempJobAlloc.
inline constexpr size_t kUmbraQueryWorkspaceSize = 102400;

// The module's entries: registration of its classes (the scene settings),
// its (empty) internal calls, set-up (creates and installs the module) and
// clean-up (deletes it, installs null).
void RegisterUmbraModuleClasses();
void RegisterUmbraModuleInternalCalls();
void SetupUmbraModule();
void CleanupUmbraModule();

// The merge of parallel query results: list 0 of visibleLists and visibility
// 0 end as the union, in first-seen order, of every visibility's objects
// (and likewise the clusters of visibility 0); the buffers of 1…count−1 are
// combined into buffer 0. Indices outside the list's capacity are dropped.
void MergeUmbraVisibilities(IndexList& staticList, Umbra::Visibility* const* visibilities, int count);
