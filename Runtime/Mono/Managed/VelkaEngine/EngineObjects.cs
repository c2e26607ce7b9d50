using System;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // The managed classes of engine objects. Their members come with the
    // engine features behind them; the class tables need the names and the
    // inheritance.
    public partial class Component : Object
    {
        public GameObject gameObject
        {
            get { return GetGameObject(this); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern GameObject GetGameObject(Component component);
    }

    public class Behaviour : Component
    {
        public bool enabled
        {
            get { return GetEnabled(this); }
            set { SetEnabled(this, value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool GetEnabled(Behaviour behaviour);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetEnabled(Behaviour behaviour, bool value);
    }

    public partial class MonoBehaviour : Behaviour {}

    public class ScriptableObject : Object
    {
        public ScriptableObject()
        {
            Internal_CreateScriptableObject(this);
        }

        public static ScriptableObject CreateInstance(string className)
        {
            return CreateInstanceFromName(className);
        }

        public static ScriptableObject CreateInstance(Type type)
        {
            return CreateInstanceFromType(type);
        }

        public static T CreateInstance<T>() where T : ScriptableObject
        {
            return (T)CreateInstanceFromType(typeof(T));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_CreateScriptableObject(ScriptableObject self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern ScriptableObject CreateInstanceFromName(string className);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern ScriptableObject CreateInstanceFromType(Type type);
    }

    public class StateMachineBehaviour : ScriptableObject {}

    public sealed partial class GameObject : Object
    {
        public bool activeSelf
        {
            get { return GetActiveSelf(this); }
        }

        public void SetActive(bool value)
        {
            SetActiveInternal(this, value);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool GetActiveSelf(GameObject gameObject);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetActiveInternal(GameObject gameObject, bool value);
    }

    public partial class Transform : Component {}
    public class TextAsset : Object {}
    public partial class Texture : Object {}

    public sealed partial class Camera : Behaviour
    {
        private static void FireOnPreCull(Camera camera) {}
        private static void FireOnPreRender(Camera camera) {}
        private static void FireOnPostRender(Camera camera) {}
    }
}
