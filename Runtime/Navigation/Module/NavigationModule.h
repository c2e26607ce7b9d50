#pragma once
// The "AI" module: its registration function, which the player stores in
// the module manager's table, adds the class registration (the navigation
// classes' initialize-class callbacks, in the module's order), the set-up
// that attaches the module to additive scene loads, and a clean-up with
// nothing to do (the world goes with the NavMeshSettings class). The
// agents, obstacles and links join the class list with the components.
// Threading: main thread, while the module manager loads the modules.
void RegisterModule_AI();
void RegisterNavigationClasses();
void SetupNavigationModule();
