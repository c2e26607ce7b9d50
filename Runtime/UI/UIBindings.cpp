#include "Runtime/UI/UIBindings.h"

void RegisterCanvasGroupInternalCalls() {}
void RegisterCanvasRendererInternalCalls() {}
void RegisterCanvasInternalCalls() {}
void RegisterRectTransformUtilityInternalCalls() {}
