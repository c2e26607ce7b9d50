using System;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // The managed classes of engine objects. Their members come with the
    // engine features behind them; the class tables need the names and the
    // inheritance.
    public partial class Component : Object
    {
        // Null for a detached component.
        public extern GameObject gameObject { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public class Behaviour : Component
    {
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Enabled with its game object active in the hierarchy.
        public extern bool isActiveAndEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public partial class MonoBehaviour : Behaviour {}

    public class ScriptableObject : Object
    {
        // Marks nothing in a player; a null or destroyed object raises.
        public void SetDirty()
        {
            INTERNAL_CALL_SetDirty(this);
        }

        public ScriptableObject()
        {
            Internal_CreateScriptableObject(this);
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
        public static extern ScriptableObject CreateInstance(string className);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetDirty(ScriptableObject self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern ScriptableObject CreateInstanceFromType(Type type);
    }

    public class StateMachineBehaviour : ScriptableObject {}

    public enum PrimitiveType
    {
        Sphere = 0,
        Capsule = 1,
        Cylinder = 2,
        Cube = 3,
        Plane = 4,
        Quad = 5,
    }

    public sealed partial class GameObject : Object
    {
        // A new game object of the shape with its mesh, collider and renderer;
        // null for a kind outside the enumeration.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern GameObject CreatePrimitive(PrimitiveType type);

        public GameObject() { Internal_CreateGameObject(this, null); }
        // A null name gives "New Game Object"; the new game object has a Transform.
        public GameObject(string name) { Internal_CreateGameObject(this, name); }

        public extern bool activeSelf { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool activeInHierarchy { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Reads activeInHierarchy, sets the game object's own flag.
        public extern bool active
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetActive(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetActiveRecursively(bool state);

        // Always false in this player; setting it changes nothing.
        public extern bool isStatic
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        internal extern bool isStaticBatchable { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern int layer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // A tag that is not defined raises "Tag: <name> is not defined.".
        public extern string tag
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool CompareTag(string tag);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject FindGameObjectWithTag(string tag);
        public static GameObject FindWithTag(string tag) { return FindGameObjectWithTag(tag); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject[] FindGameObjectsWithTag(string tag);
        // An active game object by name or path.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject Find(string name);

        public Component AddComponent(string className) { return AddComponentInternal(className); }
        // A type that is no component logs "AddComponent asking for invalid type" and gives null.
        public Component AddComponent(Type componentType) { return Internal_AddComponentWithType(componentType); }
        public T AddComponent<T>() where T : Component { return (T)Internal_AddComponentWithType(typeof(T)); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Component Internal_AddComponentWithType(Type componentType);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern Component AddComponentInternal(string className);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_CreateGameObject(GameObject self, string name);
    }

    public partial class Transform : Component {}
    public partial class TextAsset : Object {}
    public partial class Texture : Object {}

    // Every camera's cull and render, for scripts listening to all cameras:
    // the engine fires these on each camera before its cull, before its
    // render and after its render loop.
    public sealed partial class Camera : Behaviour
    {
        public delegate void CameraCallback(Camera cam);
        public static CameraCallback onPreCull;
        public static CameraCallback onPreRender;
        public static CameraCallback onPostRender;

        private static void FireOnPreCull(Camera camera)
        {
            if (onPreCull != null)
                onPreCull(camera);
        }
        private static void FireOnPreRender(Camera camera)
        {
            if (onPreRender != null)
                onPreRender(camera);
        }
        private static void FireOnPostRender(Camera camera)
        {
            if (onPostRender != null)
                onPostRender(camera);
        }
    }
}
