#pragma once
// The text-rendering module's registration: its classes (Font, with the
// font engine's start and stop as the class's callbacks), its internal
// calls, and a setup and cleanup that publish ITextRendering, trim the
// text-mesh cache every frame (the TextMeshCacheTrim player-loop slot) and
// flush it after a loaded scene was integrated.
// Threading: main thread, while the module manager loads, sets up and
// cleans up modules.
void RegisterModule_TextRendering();
void RegisterTextRenderingModuleClasses();
void RegisterTextRenderingInternalCalls();
void SetupTextRenderingModule();
void CleanupTextRenderingModule();
