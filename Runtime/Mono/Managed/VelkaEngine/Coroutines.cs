using System;
using System.Collections;
using System.Reflection;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // Coroutines and delayed invocation of a script component.
    public partial class MonoBehaviour
    {
        public Coroutine StartCoroutine(IEnumerator routine)
        {
            return StartCoroutineManaged(this, routine);
        }

        public Coroutine StartCoroutine(string methodName)
        {
            return StartCoroutineByName(this, methodName, null);
        }

        public Coroutine StartCoroutine(string methodName, object value)
        {
            return StartCoroutineByName(this, methodName, value);
        }

        public void StopCoroutine(string methodName)
        {
            StopCoroutineByName(this, methodName);
        }

        public void StopCoroutine(IEnumerator routine)
        {
            StopCoroutineByEnumerator(this, routine);
        }

        public void StopCoroutine(Coroutine routine)
        {
            StopCoroutineByRecord(this, routine);
        }

        public void StopAllCoroutines()
        {
            StopAllCoroutinesInternal(this);
        }

        public void Invoke(string methodName, float time)
        {
            InvokeInternal(this, methodName, time, 0.0f);
        }

        public void InvokeRepeating(string methodName, float time, float repeatRate)
        {
            InvokeInternal(this, methodName, time, repeatRate);
        }

        public void CancelInvoke()
        {
            CancelInvokeAll(this);
        }

        public void CancelInvoke(string methodName)
        {
            CancelInvokeByName(this, methodName);
        }

        public bool IsInvoking()
        {
            return IsInvokingAny(this);
        }

        public bool IsInvoking(string methodName)
        {
            return IsInvokingByName(this, methodName);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Coroutine StartCoroutineManaged(MonoBehaviour self, IEnumerator routine);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Coroutine StartCoroutineByName(MonoBehaviour self, string methodName, object value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void StopCoroutineByName(MonoBehaviour self, string methodName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void StopCoroutineByEnumerator(MonoBehaviour self, IEnumerator routine);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void StopCoroutineByRecord(MonoBehaviour self, Coroutine routine);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void StopAllCoroutinesInternal(MonoBehaviour self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void InvokeInternal(MonoBehaviour self, string methodName, float time, float repeatRate);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void CancelInvokeAll(MonoBehaviour self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void CancelInvokeByName(MonoBehaviour self, string methodName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool IsInvokingAny(MonoBehaviour self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool IsInvokingByName(MonoBehaviour self, string methodName);
    }

    // What StartCoroutine returns; yield it to wait for that coroutine. The
    // engine writes the record pointer (the first field) and frees the
    // record once this object is collected.
    public sealed partial class Coroutine
    {
        internal IntPtr m_Ptr;

        private Coroutine() {}

        ~Coroutine()
        {
            ReleaseCoroutine(m_Ptr);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void ReleaseCoroutine(IntPtr record);
    }

    // The managed side of an engine operation; m_Ptr is the native operation,
    // zero for one made in script.
    public partial class AsyncOperation
    {
        internal IntPtr m_Ptr;

        ~AsyncOperation()
        {
            if (m_Ptr != IntPtr.Zero)
                InternalDestroy(m_Ptr);
        }

        public bool isDone
        {
            get { return m_Ptr != IntPtr.Zero && IsDoneInternal(m_Ptr); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void InternalDestroy(IntPtr operation);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool IsDoneInternal(IntPtr operation);
    }

    // Calls the engine makes when a script method cannot take its argument
    // as given: reflection finds the overload and converts what it can.
    internal static class SetupCoroutine
    {
        private const BindingFlags kFlags = BindingFlags.InvokeMethod | BindingFlags.Public | BindingFlags.NonPublic;

        private static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] args = variable != null ? new object[] { variable } : null;
            try
            {
                return behaviour.GetType().InvokeMember(name, kFlags | BindingFlags.Instance, null, behaviour, args, null, null, null);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        private static object InvokeStatic(Type type, string name, object variable)
        {
            object[] args = variable != null ? new object[] { variable } : null;
            try
            {
                return type.InvokeMember(name, kFlags | BindingFlags.Static, null, null, args, null, null, null);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }
    }
}
