#pragma once
// VelkaEngine.RenderSettings and VelkaEngine.QualitySettings over the
// scene's render settings and the quality settings manager. Registered with
// the core internal calls (the graphics slot).
// Threading: main thread (the calls run from managed code on it).
// Errors: none raised or logged; the engine setters clamp. Without the
// manager a getter answers zero (null, false) and a setter does nothing.
struct InternalCallTable;
extern const InternalCallTable kRenderSettingsGraphicsBindings;
