#pragma once
// The wind library's wiring: the two core classes' entries (the class
// table sits below this library and reaches them through its seam) and
// the wind-zone table of core registrar slot 52. The player installs it
// before the classes and internal calls are registered; uninstalling takes
// back exactly what it set. Main thread, at start-up and shutdown.
void InstallWindSteps();
void UninstallWindSteps();
