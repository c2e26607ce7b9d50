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
        public static string ExtractStackTrace() { return ""; }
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
