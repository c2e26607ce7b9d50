using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // Accepted by the messages sent by name; it changes nothing in this player.
    public enum SendMessageOptions
    {
        RequireReceiver = 0,
        DontRequireReceiver = 1
    }

    // Components by type or name and messages by method name. The search
    // itself is native; these members only choose its settings.
    public sealed partial class GameObject
    {
        private const int kChildren = 0;
        private const int kAncestors = 1;

        public extern Transform transform { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(Type type);
        // Inlined into a caller that names the type, the test and the cast fold
        // away; shared generic code would look both up at run time.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public T GetComponent<T>()
        {
            if (typeof(T) == typeof(Transform))
                return (T)(object)CachedTransform();
            return (T)(object)FindComponent(typeof(T));
        }
        public Component GetComponent(string type) { return GetComponentByName(this, type); }

        // The Transform last found, answered while both wrappers are alive: a
        // component never moves to another game object, and a Transform that a
        // RectTransform replaces is destroyed first. A destroyed game object
        // goes to the native query, which raises.
        private Transform m_CachedTransform;
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        private Transform CachedTransform()
        {
            Transform cached = m_CachedTransform;
            if (ReferenceEquals(cached, null) || cached.m_CachedPtr == IntPtr.Zero || m_CachedPtr == IntPtr.Zero)
                m_CachedTransform = cached = transform;
            return cached;
        }
        private Component FindComponent(Type type)
        {
            Component found;
            GetComponentFastPath(type, out found);
            return found;
        }

        public Component GetComponentInChildren(Type type) { return GetComponentInChildren(type, false); }
        public Component GetComponentInChildren(Type type, bool includeInactive)
        {
            return (Component)GetComponentsInternal(this, type, null, true, true, includeInactive, kChildren, false);
        }
        public T GetComponentInChildren<T>() { return GetComponentInChildren<T>(false); }
        public T GetComponentInChildren<T>(bool includeInactive)
        {
            return (T)GetComponentsInternal(this, typeof(T), null, true, true, includeInactive, kChildren, false);
        }

        public Component GetComponentInParent(Type type)
        {
            return (Component)GetComponentsInternal(this, type, null, true, true, false, kAncestors, false);
        }
        public T GetComponentInParent<T>()
        {
            return (T)GetComponentsInternal(this, typeof(T), null, true, true, false, kAncestors, false);
        }

        public Component[] GetComponents(Type type)
        {
            return (Component[])GetComponentsInternal(this, type, null, false, false, true, kChildren, false);
        }
        public T[] GetComponents<T>()
        {
            return (T[])GetComponentsInternal(this, typeof(T), null, false, false, true, kChildren, true);
        }
        public void GetComponents(Type type, List<Component> results)
        {
            GetComponentsInternal(this, type, results, false, false, true, kChildren, false);
        }
        public void GetComponents<T>(List<T> results)
        {
            GetComponentsInternal(this, typeof(T), results, false, false, true, kChildren, false);
        }

        public Component[] GetComponentsInChildren(Type type) { return GetComponentsInChildren(type, false); }
        public Component[] GetComponentsInChildren(Type type, bool includeInactive)
        {
            return (Component[])GetComponentsInternal(this, type, null, true, false, includeInactive, kChildren, false);
        }
        public T[] GetComponentsInChildren<T>() { return GetComponentsInChildren<T>(false); }
        public T[] GetComponentsInChildren<T>(bool includeInactive)
        {
            return (T[])GetComponentsInternal(this, typeof(T), null, true, false, includeInactive, kChildren, true);
        }
        public void GetComponentsInChildren<T>(List<T> results) { GetComponentsInChildren<T>(false, results); }
        public void GetComponentsInChildren<T>(bool includeInactive, List<T> results)
        {
            GetComponentsInternal(this, typeof(T), results, true, false, includeInactive, kChildren, false);
        }

        public Component[] GetComponentsInParent(Type type) { return GetComponentsInParent(type, false); }
        public Component[] GetComponentsInParent(Type type, bool includeInactive)
        {
            return (Component[])GetComponentsInternal(this, type, null, true, false, includeInactive, kAncestors, false);
        }
        public T[] GetComponentsInParent<T>() { return GetComponentsInParent<T>(false); }
        public T[] GetComponentsInParent<T>(bool includeInactive)
        {
            return (T[])GetComponentsInternal(this, typeof(T), null, true, false, includeInactive, kAncestors, true);
        }
        public void GetComponentsInParent<T>(bool includeInactive, List<T> results)
        {
            GetComponentsInternal(this, typeof(T), results, true, false, includeInactive, kAncestors, false);
        }

        public void SendMessage(string methodName) { SendMessage(methodName, null, SendMessageOptions.RequireReceiver); }
        public void SendMessage(string methodName, object value) { SendMessage(methodName, value, SendMessageOptions.RequireReceiver); }
        public void SendMessage(string methodName, SendMessageOptions options) { SendMessage(methodName, null, options); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessage(string methodName, object value, SendMessageOptions options);

        public void BroadcastMessage(string methodName) { BroadcastMessage(methodName, null, SendMessageOptions.RequireReceiver); }
        public void BroadcastMessage(string methodName, object parameter) { BroadcastMessage(methodName, parameter, SendMessageOptions.RequireReceiver); }
        public void BroadcastMessage(string methodName, SendMessageOptions options) { BroadcastMessage(methodName, null, options); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void BroadcastMessage(string methodName, object parameter, SendMessageOptions options);

        public void SendMessageUpwards(string methodName) { SendMessageUpwards(methodName, null, SendMessageOptions.RequireReceiver); }
        public void SendMessageUpwards(string methodName, object value) { SendMessageUpwards(methodName, value, SendMessageOptions.RequireReceiver); }
        public void SendMessageUpwards(string methodName, SendMessageOptions options) { SendMessageUpwards(methodName, null, options); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessageUpwards(string methodName, object value, SendMessageOptions options);

        // The first match of the game object itself, written to found.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetComponentFastPath(Type type, out Component found);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Component GetComponentByName(GameObject self, string type);
        // A single result, a new array, or null once results was filled.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern object GetComponentsInternal(GameObject self, Type type, object results, bool recursive,
                                                           bool single, bool includeInactive, int direction, bool typedArray);
    }

    public partial class Component
    {
        // A detached component raises "The component is not attached to any game object!".
        public extern Transform transform { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Component GetComponent(Type type) { return gameObject.GetComponent(type); }
        public T GetComponent<T>()
        {
            Component found;
            GetComponentFastPath(typeof(T), out found);
            return (T)(object)found;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(string type);

        public Component GetComponentInChildren(Type type) { return gameObject.GetComponentInChildren(type); }
        public Component GetComponentInChildren(Type type, bool includeInactive) { return gameObject.GetComponentInChildren(type, includeInactive); }
        public T GetComponentInChildren<T>() { return gameObject.GetComponentInChildren<T>(); }
        public T GetComponentInChildren<T>(bool includeInactive) { return gameObject.GetComponentInChildren<T>(includeInactive); }

        public Component GetComponentInParent(Type type) { return gameObject.GetComponentInParent(type); }
        public T GetComponentInParent<T>() { return gameObject.GetComponentInParent<T>(); }

        public Component[] GetComponents(Type type) { return gameObject.GetComponents(type); }
        public T[] GetComponents<T>() { return gameObject.GetComponents<T>(); }
        public void GetComponents(Type type, List<Component> results) { GetComponentsForListInternal(type, results); }
        public void GetComponents<T>(List<T> results) { GetComponentsForListInternal(typeof(T), results); }

        public Component[] GetComponentsInChildren(Type type) { return gameObject.GetComponentsInChildren(type); }
        public Component[] GetComponentsInChildren(Type type, bool includeInactive) { return gameObject.GetComponentsInChildren(type, includeInactive); }
        public T[] GetComponentsInChildren<T>() { return gameObject.GetComponentsInChildren<T>(); }
        public T[] GetComponentsInChildren<T>(bool includeInactive) { return gameObject.GetComponentsInChildren<T>(includeInactive); }
        public void GetComponentsInChildren<T>(List<T> results) { gameObject.GetComponentsInChildren<T>(results); }
        public void GetComponentsInChildren<T>(bool includeInactive, List<T> results) { gameObject.GetComponentsInChildren<T>(includeInactive, results); }

        public Component[] GetComponentsInParent(Type type) { return gameObject.GetComponentsInParent(type); }
        public Component[] GetComponentsInParent(Type type, bool includeInactive) { return gameObject.GetComponentsInParent(type, includeInactive); }
        public T[] GetComponentsInParent<T>() { return gameObject.GetComponentsInParent<T>(); }
        public T[] GetComponentsInParent<T>(bool includeInactive) { return gameObject.GetComponentsInParent<T>(includeInactive); }
        public void GetComponentsInParent<T>(bool includeInactive, List<T> results) { gameObject.GetComponentsInParent<T>(includeInactive, results); }

        public void SendMessage(string methodName) { gameObject.SendMessage(methodName); }
        public void SendMessage(string methodName, object value) { gameObject.SendMessage(methodName, value); }
        public void SendMessage(string methodName, SendMessageOptions options) { gameObject.SendMessage(methodName, options); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessage(string methodName, object value, SendMessageOptions options);

        public void BroadcastMessage(string methodName) { gameObject.BroadcastMessage(methodName); }
        public void BroadcastMessage(string methodName, object parameter) { gameObject.BroadcastMessage(methodName, parameter); }
        public void BroadcastMessage(string methodName, SendMessageOptions options) { gameObject.BroadcastMessage(methodName, options); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void BroadcastMessage(string methodName, object parameter, SendMessageOptions options);

        public void SendMessageUpwards(string methodName) { gameObject.SendMessageUpwards(methodName); }
        public void SendMessageUpwards(string methodName, object value) { gameObject.SendMessageUpwards(methodName, value); }
        public void SendMessageUpwards(string methodName, SendMessageOptions options) { gameObject.SendMessageUpwards(methodName, options); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessageUpwards(string methodName, object value, SendMessageOptions options);

        // A tag that is not defined raises rather than answering false.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool CompareTag(string tag);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetComponentFastPath(Type type, out Component found);
        // Replaces the list's entries with the game object's own matches.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetComponentsForListInternal(Type searchType, object resultList);
    }
}
