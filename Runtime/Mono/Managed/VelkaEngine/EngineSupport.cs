using System;
using System.Collections;

namespace VelkaEngine
{
    // Classes and entry points the engine looks up by name when the domain
    // loads. The bodies come with the engine features that call them; until
    // then they do nothing.
    public class YieldInstruction {}
    public sealed partial class Coroutine : YieldInstruction {}
    public sealed class WaitForSeconds : YieldInstruction { public WaitForSeconds(float seconds) { m_Seconds = seconds; } internal float m_Seconds; }
    public sealed class WaitForFixedUpdate : YieldInstruction {}
    public sealed class WaitForEndOfFrame : YieldInstruction {}
    public partial class AsyncOperation : YieldInstruction {}
    public sealed partial class AssetBundleRequest : AsyncOperation {}
    public sealed partial class ResourceRequest : AsyncOperation {}
    public sealed partial class AssetBundleCreateRequest : AsyncOperation {}

    public sealed partial class AnimationCurve {}
    public sealed partial class Gradient {}

    [AttributeUsage(AttributeTargets.Field, Inherited = true)]
    public sealed class SerializeField : Attribute {}
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SerializePrivateVariables : Attribute {}
    [AttributeUsage(AttributeTargets.Field, Inherited = true)]
    public sealed class HideInInspector : Attribute {}
    [AttributeUsage(AttributeTargets.Assembly)]
    public sealed class AssemblyIsEditorAssembly : Attribute {}
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SharedBetweenAnimatorsAttribute : Attribute {}

    public interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }

    internal static class AttributeHelperEngine
    {
        private static Type[] GetRequiredComponents(Type type) { return null; }
        private static Type GetParentTypeDisallowingMultipleInclusion(Type type) { return null; }
        private static bool CheckIsEditorScript(Type type) { return false; }
    }

    public static class StackTraceUtility
    {
        private static string s_ProjectFolder = "";

        internal static void SetProjectFolder(string folder) { s_ProjectFolder = folder; }
        internal static string GetProjectFolder() { return s_ProjectFolder; }
        // The calling thread's managed frames, one "Type:Method(Parameters)"
        // line each (with " (at file:line)" where the runtime knows it),
        // from the first frame outside the engine's assembly down: the
        // engine's own logging frames are not part of a script's trace.
        public static string ExtractStackTrace()
        {
            System.Diagnostics.StackTrace trace = new System.Diagnostics.StackTrace(1, true);
            System.Reflection.Assembly engine = typeof(StackTraceUtility).Assembly;
            System.Text.StringBuilder text = new System.Text.StringBuilder();
            bool inScript = false;
            for (int i = 0; i < trace.FrameCount; ++i)
            {
                System.Diagnostics.StackFrame frame = trace.GetFrame(i);
                System.Reflection.MethodBase method = frame.GetMethod();
                if (method == null || method.DeclaringType == null)
                    continue;
                if (!inScript && method.DeclaringType.Assembly == engine)
                    continue;
                inScript = true;
                text.Append(method.DeclaringType.FullName).Append(':').Append(method.Name).Append('(');
                System.Reflection.ParameterInfo[] parameters = method.GetParameters();
                for (int p = 0; p < parameters.Length; ++p)
                    text.Append(p == 0 ? "" : ", ").Append(parameters[p].ParameterType.Name);
                text.Append(')');
                string file = frame.GetFileName();
                if (!string.IsNullOrEmpty(file))
                    text.Append(" (at ").Append(file.Replace('\\', '/')).Append(':').Append(frame.GetFileLineNumber()).Append(')');
                text.Append('\n');
            }
            return text.ToString();
        }
        private static void ExtractStringFromExceptionInternal(object exception, out string message, out string stackTrace)
        {
            message = "";
            stackTrace = "";
        }
        internal static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation) { return oldString; }
    }
}

namespace VelkaEngine.Serialization
{
    [AttributeUsage(AttributeTargets.Field, AllowMultiple = true, Inherited = false)]
    public sealed class FormerlySerializedAsAttribute : Attribute
    {
        public FormerlySerializedAsAttribute(string oldName) { m_OldName = oldName; }
        public string oldName { get { return m_OldName; } }
        private string m_OldName;
    }
}
