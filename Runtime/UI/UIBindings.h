#pragma once
// The internal calls behind the canvas scripts' classes, registered by the
// UI module in this order. Each call does one small job; a null or
// destroyed object raises the managed null-reference exception before
// anything changes.
// Threading: main thread (the calls run from managed code on it).
void RegisterCanvasGroupInternalCalls();
void RegisterCanvasRendererInternalCalls();
void RegisterCanvasInternalCalls();
void RegisterRectTransformUtilityInternalCalls();
