#pragma once
// The one way native code calls managed methods: an invocation names a
// method, an optional target and up to ten arguments; Invoke catches what
// the method throws, keeps it and logs it against the context instance ID,
// so a managed exception never unwinds into the engine.
//
// Threading: an invocation is a stack object of one thread, which must be
// attached to the runtime (the main thread always is).
// Ownership: arguments are borrowed managed references; nothing is
// allocated on the native heap (a string argument makes one managed string).
// Errors: Check logs the misfits of method and target; a wrong argument
// count or object type fails Check silently; Invoke refuses, with an error,
// a method that declares more parameters than the arguments given. An
// eleventh argument is refused with an error and leaves the list as it was.
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingAPI.h"

class Object;

enum ScriptingArgumentType : int
{
    kScriptingArgBoolean = 0,
    kScriptingArgInt = 1,
    kScriptingArgFloat = 2,
    kScriptingArgString = 3,
    kScriptingArgObject = 4,
    kScriptingArgStruct = 5,
    kScriptingArgArray = 6,
    kScriptingArgEnum = 7,
    kScriptingArgInt64 = 8,
    kScriptingArgIntPtr = 9,
};

class ScriptingArguments
{
public:
    static constexpr int kMaxArgs = 10;

    // Only the count starts at zero: a call reads no more than the arguments
    // added, and each add writes its whole slot.
    ScriptingArguments() : m_Count(0) {}
    ScriptingArguments(const ScriptingArguments&) = delete;
    ScriptingArguments& operator=(const ScriptingArguments&) = delete;

    // Each appends at GetCount(); false (and an error) when the list is full.
    bool AddBoolean(bool value);
    bool AddInt(int value);
    bool AddFloat(float value);
    bool AddString(const char* text);
    bool AddString(const VelkaStr& text);
    bool AddObject(MonoObject* object);
    bool AddStruct(void* address);
    bool AddArray(MonoArray* array);
    bool AddEnum(int value);
    bool AddInt64(int64_t value);
    bool AddIntPtr(void* pointer);

    bool GetBooleanAt(int i) const { return m_Values[i].bytes[0] == 1; }
    int GetIntAt(int i) const { return m_Values[i].i32; }
    float GetFloatAt(int i) const { return m_Values[i].f32; }
    int64_t GetInt64At(int i) const { return m_Values[i].i64; }
    // All eight bytes: a pointer is not cut to its low half.
    void* GetIntPtrAt(int i) const { return m_Values[i].pointer; }
    MonoObject* GetObjectAt(int i) const { return static_cast<MonoObject*>(m_Arguments[i]); }
    MonoString* GetStringAt(int i) const { return static_cast<MonoString*>(m_Arguments[i]); }
    int GetTypeAt(int i) const { return m_Types[i]; }
    int GetCount() const { return m_Count; }
    void** InMonoFormat() { return m_Arguments; }
    // Whether argument i's pointer refers to this list's own value slot i.
    bool PointsAtOwnSlot(int i) const { return m_Arguments[i] == &m_Values[i]; }

    // Drops arguments from the end until the method's parameter count is
    // reached; never adds any.
    void AdjustArgumentsToMatchMethod(ScriptingMethodMono method);
    // Counts equal, and each object argument an instance of its parameter's
    // class (interfaces not counted); a null object passes.
    bool CheckArgumentsAgainstMethod(ScriptingMethodMono method) const;

private:
    union Slot
    {
        uint8_t bytes[8];
        int32_t i32;
        float f32;
        int64_t i64;
        void* pointer;
    };
    static_assert(sizeof(Slot) == 8, "a value slot holds eight bytes");

    bool Reserve(int type);

    Slot m_Values[kMaxArgs];
    void* m_Arguments[kMaxArgs];
    int32_t m_Types[kMaxArgs];
    int32_t m_Count;
};

class ScriptingInvocationBase
{
public:
    ScriptingInvocationBase() = default;
    explicit ScriptingInvocationBase(ScriptingMethodMono method) : m_Method(method) {}
    virtual ~ScriptingInvocationBase() = default;

    virtual MonoObject* Invoke(MonoObject** exceptionOut);
    virtual bool Check();

    MonoObject* Invoke(MonoObject** exceptionOut, bool) { return Invoke(exceptionOut); }
    MonoObject* Invoke()
    {
        MonoObject* thrown = nullptr;
        return Invoke(&thrown);
    }
    // Check, then Invoke; null when the check fails.
    MonoObject* InvokeChecked();
    // False for a throw or a missing result, else the result's first value
    // byte.
    bool InvokeBool(MonoObject** exceptionOut);

    ScriptingMethodMono m_Method;
    MonoObject* object = nullptr;
    int objectInstanceIDContextForException = 0;
    bool logException = true;
    MonoObject* exception = nullptr;

protected:
    MonoObject* InvokeWith(void** arguments, int count, MonoObject** exceptionOut);
    MonoObject* InvokeWithInline(void** arguments, int count, MonoObject** exceptionOut);
    // Keeps and logs what the method threw; the result is null.
    MonoObject* TakeException(MonoObject* thrown);
    bool CheckMethodAndTarget() const;
};

class ScriptingInvocation : public ScriptingInvocationBase
{
public:
    ScriptingInvocation() = default;
    explicit ScriptingInvocation(ScriptingMethodMono method) : ScriptingInvocationBase(method) {}
    // The method of that name with any parameter count in the object's class
    // and its bases; the object becomes the target.
    ScriptingInvocation(MonoObject* target, const char* methodName);
    ScriptingInvocation(const char* assembly, const char* nameSpace, const char* className, const char* methodName);

    using ScriptingInvocationBase::Invoke;
    MonoObject* Invoke(MonoObject** exceptionOut) override;
    bool Check() override;
    void AdjustArgumentsToMatchMethod() { m_Arguments.AdjustArgumentsToMatchMethod(m_Method); }

    ScriptingArguments& Arguments() { return m_Arguments; }
    const ScriptingArguments& Arguments() const { return m_Arguments; }

    bool AddBoolean(bool value) { return m_Arguments.AddBoolean(value); }
    bool AddInt(int value) { return m_Arguments.AddInt(value); }
    bool AddFloat(float value) { return m_Arguments.AddFloat(value); }
    bool AddString(const char* text) { return m_Arguments.AddString(text); }
    bool AddObject(MonoObject* value) { return m_Arguments.AddObject(value); }
    bool AddStruct(void* address) { return m_Arguments.AddStruct(address); }
    bool AddArray(MonoArray* array) { return m_Arguments.AddArray(array); }
    bool AddEnum(int value) { return m_Arguments.AddEnum(value); }
    bool AddInt64(int64_t value) { return m_Arguments.AddInt64(value); }
    bool AddIntPtr(void* pointer) { return m_Arguments.AddIntPtr(pointer); }

private:
    ScriptingArguments m_Arguments;
};

namespace Scripting
{
// Calls the static method with the native object's wrapper; a throw is
// logged, the result dropped.
void CallStaticMethodWithObject(ScriptingMethodMono method, Object* object);
}
