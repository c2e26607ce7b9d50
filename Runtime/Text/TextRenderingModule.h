#pragma once
// The text-rendering module's registration: its classes (Font, with the
// font engine's start and stop as the class's callbacks).
// Threading: main thread, while the module manager loads modules.
void RegisterModule_TextRendering();
void RegisterTextRenderingModuleClasses();
