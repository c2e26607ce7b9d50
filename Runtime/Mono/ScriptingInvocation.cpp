/*
 * Collects arguments for a managed method, checks them and invokes it. ScriptingArguments keeps a
 * type tag and a pointer per argument; ScriptingInvocationBase holds the method, target and
 * exception handling, and ScriptingInvocation joins the two. Check is a separate step that callers
 * run before Invoke when method or target may not fit. Invoke itself only guards against a null
 * method and too few arguments, and sends a thrown exception to TakeException.
 */
#include "Runtime/Mono/ScriptingInvocation.h"

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingWrapper.h"


// Tests for room and notes the type tag, but leaves m_Count alone. The caller raises it after
// storing the argument, so a refused argument changes nothing.
bool ScriptingArguments::Reserve(int type)
{
    if (m_Count >= kMaxArgs)
    {
        // An eleventh argument would overwrite whatever follows the list.
        AssertMsg(m_Count < kMaxArgs, "ScriptingArguments holds at most 10 arguments");
        VELKA_ERROR_RETURN("Too many arguments for a managed call: at most 10 can be passed", false);
    }
    m_Types[m_Count] = type;
    return true;
}

// The runtime takes a value argument as a pointer to its bytes, so the value is stored in m_Values
// and m_Arguments points at it. The list must stay in place while those pointers are in use.
// Clearing all 64 bits first leaves no old bytes beside a shorter value.
#define VELKA_ADD_BY_VALUE(Name, Type, tag, member) \
    bool ScriptingArguments::Name(Type value)       \
    {                                               \
        if (!Reserve(tag))                          \
            return false;                           \
        m_Values[m_Count].i64 = 0;                  \
        m_Values[m_Count].member = value;           \
        m_Arguments[m_Count] = &m_Values[m_Count];  \
        ++m_Count;                                  \
        return true;                                \
    }
VELKA_ADD_BY_VALUE(AddInt, int, kScriptingArgInt, i32)
VELKA_ADD_BY_VALUE(AddFloat, float, kScriptingArgFloat, f32)
VELKA_ADD_BY_VALUE(AddEnum, int, kScriptingArgEnum, i32)
VELKA_ADD_BY_VALUE(AddInt64, int64_t, kScriptingArgInt64, i64)
VELKA_ADD_BY_VALUE(AddIntPtr, void*, kScriptingArgIntPtr, pointer)
#undef VELKA_ADD_BY_VALUE

bool ScriptingArguments::AddBoolean(bool value)
{
    if (!Reserve(kScriptingArgBoolean))
        return false;
    m_Values[m_Count].i64 = 0;
    // A managed bool is one byte, so only the first byte is set and the other seven stay 0.
    m_Values[m_Count].bytes[0] = value ? 1 : 0;
    m_Arguments[m_Count] = &m_Values[m_Count];
    ++m_Count;
    return true;
}

// References are passed as the pointer itself, with no slot in m_Values. The expression runs after
// Reserve, so no managed string is created for an argument that is refused.
#define VELKA_ADD_BY_REFERENCE(Name, Type, tag, expression) \
    bool ScriptingArguments::Name(Type value)               \
    {                                                       \
        if (!Reserve(tag))                                  \
            return false;                                   \
        m_Arguments[m_Count] = (expression);                \
        ++m_Count;                                          \
        return true;                                        \
    }
VELKA_ADD_BY_REFERENCE(AddString, const char*, kScriptingArgString, scripting_string_new(value))
VELKA_ADD_BY_REFERENCE(AddString, const VelkaStr&, kScriptingArgString, scripting_string_from_engine_string(value))
VELKA_ADD_BY_REFERENCE(AddObject, MonoObject*, kScriptingArgObject, value)
VELKA_ADD_BY_REFERENCE(AddStruct, void*, kScriptingArgStruct, value)
VELKA_ADD_BY_REFERENCE(AddArray, MonoArray*, kScriptingArgArray, value)
#undef VELKA_ADD_BY_REFERENCE

void ScriptingArguments::AdjustArgumentsToMatchMethod(ScriptingMethodMono method)
{
    const int parameters = scripting_method_get_param_count(method);
    // Drops arguments from the end: three given to a method with one parameter leave the first.
    // Missing ones are not made up, and a negative count changes nothing.
    if (parameters >= 0 && parameters < m_Count)
        m_Count = parameters;
}

// Stricter than Invoke, which accepts surplus arguments: here the count must match exactly.
bool ScriptingArguments::CheckArgumentsAgainstMethod(ScriptingMethodMono method) const
{
    if (scripting_method_get_param_count(method) != m_Count)
        return false;
    for (int i = 0; i < m_Count; ++i)
    {
        // Only objects are compared with the parameter's class. Null fits any reference parameter,
        // and the other tags are not checked.
        if (m_Types[i] != kScriptingArgObject || m_Arguments[i] == nullptr)
            continue;
        MonoClass* parameter = scripting_class_from_type(scripting_method_get_nth_param_type(method, i));
        MonoClass* argument = scripting_object_get_class(static_cast<MonoObject*>(m_Arguments[i]));
        if (parameter == nullptr || argument == nullptr || !monoapi::mono_class_is_subclass_of(argument, parameter, 0))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

// A method whose parameter count was noted when it was resolved and which
// the arguments cover goes straight to the runtime: what is checked per
// call is one comparison. The rest is on the cold path.
__attribute__((always_inline)) inline MonoObject* ScriptingInvocationBase::InvokeWithInline(void** arguments, int count,
                                                                                            MonoObject** exceptionOut)
{
    *exceptionOut = nullptr;
    // The slow path takes a null method, a count not yet known (negative) and too few arguments.
    // Two parameters with three arguments pass, since the runtime reads only the first two; two
    // with one do not.
    if (__builtin_expect(m_Method.method == nullptr || m_Method.parameterCount < 0 || m_Method.parameterCount > count, 0))
        return InvokeWith(arguments, count, exceptionOut);
    MonoObject* result = monoapi::mono_runtime_invoke(m_Method.method, object, arguments, exceptionOut);
    if (__builtin_expect(*exceptionOut == nullptr, 1))
        return result;
    return TakeException(*exceptionOut);
}

MonoObject* ScriptingInvocationBase::TakeException(MonoObject* thrown)
{
    // Kept in the invocation whichever exceptionOut the caller passed, so it can be examined after
    // the call.
    exception = thrown;
    if (logException)
        Scripting::LogException(exception, objectInstanceIDContextForException, VelkaStr());
    // A call that threw has no result, so null alone does not prove a throw: a void method or a
    // null return looks the same.
    return nullptr;
}

MonoObject* ScriptingInvocationBase::InvokeWith(void** arguments, int count, MonoObject** exceptionOut)
{
    *exceptionOut = nullptr;
    // Silent, unlike CheckMethodAndTarget, which logs an error for a null method.
    if (m_Method.IsNull())
        return nullptr;
    // The runtime would read the missing arguments from whatever follows.
    // The count noted when the method was resolved spares the signature.
    const int parameters = m_Method.parameterCount >= 0 ? m_Method.parameterCount : scripting_method_get_param_count(m_Method);
    if (parameters > count)
    {
        VELKA_ERROR_OBJECT_RETURN(Format("Failed to call function %s: it takes %d parameters but %d were given",
                                         scripting_method_get_name(m_Method), parameters, count)
                                      .c_str(),
                                  objectInstanceIDContextForException, nullptr);
    }
    MonoObject* result = monoapi::mono_runtime_invoke(m_Method.method, object, arguments, exceptionOut);
    if (*exceptionOut == nullptr)
        return result;
    return TakeException(*exceptionOut);
}

MonoObject* ScriptingInvocationBase::Invoke(MonoObject** exceptionOut)
{
    // No argument array: a method that takes any is refused before the
    // runtime could read one.
    return InvokeWithInline(nullptr, 0, exceptionOut);
}

MonoObject* ScriptingInvocationBase::InvokeChecked()
{
    // A failed check returns null without calling the method.
    if (!Check())
        return nullptr;
    return Invoke();
}

bool ScriptingInvocationBase::InvokeBool(MonoObject** exceptionOut)
{
    MonoObject* result = Invoke(exceptionOut);
    // exceptionOut must not be null, as it is read here. A throw and a missing result both count
    // as false.
    if (*exceptionOut != nullptr || result == nullptr)
        return false;
    // The result is a boxed bool; unboxing gives the address of its single byte, so the method
    // must return bool.
    return *static_cast<const uint8_t*>(monoapi::mono_object_unbox(result)) != 0;
}

// Method and target must agree: an instance method needs an object and a static one must have
// none. Each mismatch logs its own error, tied to the context object once the method is known.
bool ScriptingInvocationBase::CheckMethodAndTarget() const
{
    if (m_Method.IsNull())
    {
        VELKA_ERROR_RETURN("Failed to call function because it was null", false);
    }
    if (m_Method.isInstance && object == nullptr)
    {
        VELKA_ERROR_OBJECT_RETURN(
            Format("Failed to call instance function %s because the no object was provided", scripting_method_get_name(m_Method)).c_str(),
            objectInstanceIDContextForException, false);
    }
    if (!m_Method.isInstance && object != nullptr)
    {
        VELKA_ERROR_OBJECT_RETURN(
            Format("Failed to call static function %s because an object was provided", scripting_method_get_name(m_Method)).c_str(),
            objectInstanceIDContextForException, false);
    }
    return true;
}

bool ScriptingInvocationBase::Check() { return CheckMethodAndTarget(); }

// ---------------------------------------------------------------------------

ScriptingInvocation::ScriptingInvocation(MonoObject* target, const char* methodName)
{
    object = target;
    // A null target has no class to search, so no lookup is made.
    if (target != nullptr)
        m_Method = scripting_method_from_class(scripting_object_get_class(target), methodName, -1);
}

ScriptingInvocation::ScriptingInvocation(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
    : ScriptingInvocationBase(scripting_method_from_name(assembly, nameSpace, className, methodName))
{
}

MonoObject* ScriptingInvocation::Invoke(MonoObject** exceptionOut)
{
    // Hides the base version, which passes no arguments, and hands over the collected list with
    // its count.
    return InvokeWithInline(m_Arguments.InMonoFormat(), m_Arguments.GetCount(), exceptionOut);
}

// The method is tested first, so the arguments are never compared with the signature of a null
// method.
bool ScriptingInvocation::Check() { return CheckMethodAndTarget() && m_Arguments.CheckArgumentsAgainstMethod(m_Method); }

// The method receives the object's wrapper as its single argument. Check is not run, so the caller
// must pass a static method that takes at most one parameter.
void Scripting::CallStaticMethodWithObject(ScriptingMethodMono method, Object* native)
{
    ScriptingInvocation invocation(method);
    invocation.AddObject(Scripting::ScriptingWrapperFor(native));
    invocation.Invoke();
}
