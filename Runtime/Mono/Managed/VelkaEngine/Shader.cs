using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public sealed partial class Shader : Object
    {
        private Shader() {}

        // The number the engine gives a property name; the same text always
        // gives the same number.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int PropertyToID(string name);

        // Keywords switched for every shader at once.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EnableKeyword(string keyword);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DisableKeyword(string keyword);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsKeywordEnabled(string keyword);

        // The shader registered under the name (or under the current name of
        // an old built-in one); null when there is none.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Shader Find(string name);

        // Draws every variant of every loaded shader once, so that first
        // uses do not stall on program creation.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void WarmupAllShaders();
    }
}
