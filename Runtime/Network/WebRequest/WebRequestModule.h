#pragma once
// The "VelkaWebRequest" module: its registration with the module manager
// (no classes; set-up and clean-up of the request system, the pump in the
// WebRequestsUpdate slot).
// Threading: main thread.
void RegisterModule_VelkaWebRequest();
void SetupWebRequestModule();
void CleanupWebRequestModule();
