#pragma once
// VelkaEngine.Rendering.CommandBuffer and the blits of VelkaEngine.Graphics
// over the camera library's command buffers and blits, the command buffers
// of VelkaEngine.Camera at its events, and the checks the camera's and the
// light's command-buffer calls make before they reach an event list.
// Registered with the engine's own internal calls.
// Threading: main thread (the calls run from managed code on it).
// Errors: a released buffer raises the null-reference exception ("GetRef");
// an event outside the owner's lists raises the argument exception and
// changes nothing; refused arguments log the texts of the blits and the
// target calls and record nothing.
#include "Runtime/Mono/MonoTypes.h"

class CommandBufferEventLists;
class RenderingCommandBuffer;

struct InternalCallTable;
extern const InternalCallTable kCommandBufferGraphicsBindings;
extern const InternalCallTable kCommandBufferCameraBindings;
extern const InternalCallTable kCommandBufferBindings;

// The native buffer of a managed command buffer; a null or released one
// raises NullReferenceException.
RenderingCommandBuffer* GetCommandBufferOrRaise(MonoObject* buffer);
// The event lists' script entries: the event must name one of the lists
// (else ArgumentException) and the buffer must exist (else
// NullReferenceException); nothing changes when either is refused.
void AddCommandBufferFromScript(CommandBufferEventLists& lists, int event, MonoObject* buffer);
void RemoveCommandBufferFromScript(CommandBufferEventLists& lists, int event, MonoObject* buffer);
void RemoveCommandBuffersFromScript(CommandBufferEventLists& lists, int event);
// New managed buffers of the event's list in list order, each holding the
// native one with a reference of its own; the class is found beside the
// owner's managed class.
MonoArray* GetCommandBuffersForScript(CommandBufferEventLists& lists, int event, MonoObject* owner);
