/*
 * Calls six managed methods by name: Find gives the method, an empty one ends the call, and
 * otherwise the arguments are added in the managed parameter order and the method is invoked. The
 * looked-up methods stay in s_Methods for as long as the engine image equals s_Image.
 * CallManagedWindowDelegate also leans on CallManagedEndGUIFromException, whose answer decides
 * whether a window's exception is logged.
 */
#include "Runtime/IMGUI/Module/GUIManagedCalls.h"

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace guimanaged
{
enum Method
{
    kMakeMasterEventCurrent,
    kBeginGUI,
    kEndGUI,
    kEndGUIFromException,
    kSetMouseMoved,
    kCallWindowDelegate,
    kMethodCount
};

struct MethodName
{
    const char* className;
    const char* name;
    int arity;
};

// Indexed by Method, so the rows must keep the enum's order: kEndGUI is 2 and row 2 is
// GUIUtility.EndGUI. The arity is part of the lookup and has to match the number of Add calls in
// the wrapper, such as 7 for CallWindowDelegate.
constexpr MethodName kNames[kMethodCount] = {
    {"Event", "Internal_MakeMasterEventCurrent", 0}, {"GUIUtility", "BeginGUI", 3},           {"GUIUtility", "EndGUI", 1},
    {"GUIUtility", "EndGUIFromException", 1},        {"SendMouseEvents", "SetMouseMoved", 0}, {"GUI", "CallWindowDelegate", 7},
};

// Looked up again whenever another engine image is loaded.
MonoImage* s_Image = nullptr;
ScriptingMethodMono s_Methods[kMethodCount];

ScriptingMethodMono Find(Method which)
{
    MonoImage* image = GetScriptingEngineImage();
    if (image == nullptr)
        return ScriptingMethodMono();
    // A changed image pointer refills the whole table at once, so no method of the former image
    // stays behind. A class that isn't found leaves an empty entry, which is kept as well and not
    // looked up again until the image changes.
    if (image != s_Image)
    {
        s_Image = image;
        for (int i = 0; i < kMethodCount; ++i)
        {
            MonoClass* klass = scripting_class_from_name(image, "VelkaEngine", kNames[i].className);
            s_Methods[i] = klass != nullptr ? scripting_method_from_class(klass, kNames[i].name, kNames[i].arity) : ScriptingMethodMono();
        }
    }
    return s_Methods[which];
}
} // namespace guimanaged

void MakeManagedMasterEventCurrent()
{
    const ScriptingMethodMono method = guimanaged::Find(guimanaged::kMakeMasterEventCurrent);
    if (!method.IsNull())
        ScriptingInvocation(method).Invoke();
}

void CallManagedBeginGUI(int skinMode, int instanceID, int layoutMode)
{
    const ScriptingMethodMono method = guimanaged::Find(guimanaged::kBeginGUI);
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.AddInt(skinMode);
    invocation.AddInt(instanceID);
    invocation.AddInt(layoutMode);
    invocation.objectInstanceIDContextForException = instanceID;
    invocation.Invoke();
}

void CallManagedEndGUI(int layoutMode)
{
    const ScriptingMethodMono method = guimanaged::Find(guimanaged::kEndGUI);
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.AddInt(layoutMode);
    invocation.Invoke();
}

bool CallManagedEndGUIFromException(MonoObject* exception)
{
    const ScriptingMethodMono method = guimanaged::Find(guimanaged::kEndGUIFromException);
    if (method.IsNull())
        return false;
    ScriptingInvocation invocation(method);
    invocation.AddObject(exception);
    MonoObject* thrown = nullptr;
    return invocation.InvokeBool(&thrown);
}

void CallManagedSetMouseMoved()
{
    const ScriptingMethodMono method = guimanaged::Find(guimanaged::kSetMouseMoved);
    if (!method.IsNull())
        ScriptingInvocation(method).Invoke();
}

void CallManagedWindowDelegate(MonoObject* function, int id, MonoObject* skin, int forceRect, float width, float height, MonoObject* style)
{
    const ScriptingMethodMono method = guimanaged::Find(guimanaged::kCallWindowDelegate);
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.AddObject(function);
    invocation.AddInt(id);
    invocation.AddObject(skin);
    invocation.AddInt(forceRect);
    invocation.AddFloat(width);
    invocation.AddFloat(height);
    invocation.AddObject(style);
    // The exception is collected below instead, because EndGUIFromException may deal with it. That
    // call also answers false when its method wasn't found, so the exception is then logged rather
    // than lost.
    invocation.logException = false;
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr && !CallManagedEndGUIFromException(exception))
        Scripting::LogException(exception, 0, VelkaStr());
}
