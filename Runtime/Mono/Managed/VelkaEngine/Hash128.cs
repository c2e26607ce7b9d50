using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VelkaEngine
{
    // A 128-bit content hash: four words in the engine's layout.
    [StructLayout(LayoutKind.Sequential)]
    public struct Hash128
    {
        private uint m_u32_0;
        private uint m_u32_1;
        private uint m_u32_2;
        private uint m_u32_3;

        public Hash128(uint u32_0, uint u32_1, uint u32_2, uint u32_3)
        {
            m_u32_0 = u32_0;
            m_u32_1 = u32_1;
            m_u32_2 = u32_2;
            m_u32_3 = u32_3;
        }

        // The sixteen bytes in memory order as lower-case hex, as the engine writes hashes.
        public override string ToString()
        {
            return Internal_Hash128ToString(m_u32_0, m_u32_1, m_u32_2, m_u32_3);
        }

        // Up to 32 hex digits, two per byte in memory order; the bytes not given are 0.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Hash128 Parse(string hashString);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string Internal_Hash128ToString(uint d0, uint d1, uint d2, uint d3);
    }
}
