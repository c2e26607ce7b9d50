#pragma once
// The internal calls of the scripts' navigation classes: one table per
// class, each with its registrar, all run by the AI module's internal-call
// callback. Main thread only, like the rest of navigation.
struct InternalCallTable;

extern const InternalCallTable kNavMeshAgentBindings;
extern const InternalCallTable kNavMeshBindings;
extern const InternalCallTable kNavMeshObstacleBindings;
extern const InternalCallTable kNavMeshPathBindings;
// OffMeshLinkData's one call with OffMeshLink's.
extern const InternalCallTable kOffMeshLinkBindings;

void RegisterNavMeshAgentBindings();
void RegisterNavMeshBindings();
void RegisterNavMeshObstacleBindings();
void RegisterNavMeshPathBindings();
void RegisterOffMeshLinkBindings();
// Every table above, in order.
void RegisterNavigationBindings();
