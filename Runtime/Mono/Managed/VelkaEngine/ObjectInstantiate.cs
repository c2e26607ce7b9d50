using System;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // Copies of objects made at run time. A copy of a game object or a
    // component copies the whole hierarchy below the game object; the copy
    // is named "<name>(Clone)". A null or destroyed original raises.
    public partial class Object
    {
        public static Object Instantiate(Object original) { return Internal_CloneSingle(original); }
        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation)
        {
            return INTERNAL_CALL_Internal_InstantiateSingle(original, ref position, ref rotation);
        }
        public static T Instantiate<T>(T original) where T : Object { return (T)Internal_CloneSingle(original); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Object Internal_CloneSingle(Object data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Object INTERNAL_CALL_Internal_InstantiateSingle(Object data, ref Vector3 pos, ref Quaternion rot);
    }
}
