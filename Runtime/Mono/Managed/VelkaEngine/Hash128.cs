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
            return Hex(m_u32_0) + Hex(m_u32_1) + Hex(m_u32_2) + Hex(m_u32_3);
        }

        static string Hex(uint word)
        {
            string text = "";
            for (int i = 0; i < 4; ++i)
                text += ((word >> (8 * i)) & 0xff).ToString("x2");
            return text;
        }
    }
}
