using System;
using System.Collections.Generic;
using VelkaEngine;

#pragma warning disable 0649

// Scripts of the tests that read and write script fields through both the
// direct and the generic handlers. The initialisers hold one set of values
// (what a fresh reader starts from), Fill another with other lengths, nulls
// where there were objects and objects where there were nulls.
namespace DirectFields
{
    public enum Small : byte { A = 1, B = 200 }
    public enum Wide { A = 1, B = -7 }

    // Numbers of every width side by side, so that some lie back to back
    // and the byte-sized ones break the runs.
    public class Numbers : MonoBehaviour
    {
        public int a = 1;
        public int b = 2;
        public float c = 3;
        public uint d = 4;
        public long e = 5;
        public double f = 6;
        public ulong g = 7;
        public bool flag;
        public int h = 8;
        public byte octet = 9;
        public short small = 10;
        public char letter = 'k';
        public ushort usmall = 12;
        public sbyte tiny = 13;
        public Small smallEnum = Small.A;
        public Wide wideEnum = Wide.A;
        public int last = 14;

        public void Fill(VelkaEngine.Object target)
        {
            a = -123456789; b = int.MaxValue; c = -1.25f; d = 4000000000u; e = -1234567890123L;
            f = Math.PI; g = 0xF000000000000001UL; flag = true; h = int.MinValue; octet = 250;
            small = -1234; letter = '\u0416'; usmall = 60000; tiny = -3; smallEnum = Small.B;
            wideEnum = Wide.B; last = 77;
        }
    }

    public class Texts : MonoBehaviour
    {
        public string plain = "plain";
        public string accented = null;
        public string empty = "was not empty";
        public string missing = "was not null";
        public string withNul = "";
        public string exactlyFull = "x";
        public string longAscii = "short";
        public string longOther = "short";
        public string[] array = { "one" };
        public List<string> list;
        public int tail = 5;

        public void Fill(VelkaEngine.Object target)
        {
            plain = "a behaviour";
            accented = "h\u00e9llo w\u00f6rld \u20ac \ud83d\ude00";
            empty = "";
            missing = null;
            withNul = "before\0after";
            exactlyFull = new string('f', 256);
            longAscii = new string('a', 300) + "end";
            longOther = new string('\u00e9', 300);
            array = new string[] { "x", null, "\u00fcber", "", new string('z', 257) };
            list = new List<string> { "first", "\u00e9", null };
            tail = 6;
        }
    }

    public class Values : MonoBehaviour
    {
        public int before = 1;
        public Vector2 v2;
        public Vector3 v3;
        public Vector4 v4;
        public Quaternion rotation;
        public Rect area;
        public Matrix4x4 matrix;
        public Bounds box;
        public Color tint;
        public Color32 packed;
        public LayerMask mask;
        public int after = 2;

        public void Fill(VelkaEngine.Object target)
        {
            before = 11;
            v2 = new Vector2 { x = 1, y = 2 };
            v3 = new Vector3 { x = 3, y = 4, z = 5 };
            v4 = new Vector4 { x = 6, y = 7, z = 8, w = 9 };
            rotation = new Quaternion { x = 0.5f, y = -0.5f, z = 0.25f, w = 1 };
            area = new Rect { m_XMin = 10, m_YMin = 11, m_Width = 12, m_Height = 13 };
            matrix = new Matrix4x4 { m00 = 1, m10 = 2, m20 = 3, m30 = 4, m01 = 5, m11 = 6, m21 = 7, m31 = 8,
                                     m02 = 9, m12 = 10, m22 = 11, m32 = 12, m03 = 13, m13 = 14, m23 = 15, m33 = 16 };
            box = new Bounds { m_Center = new Vector3 { x = 1, y = 2, z = 3 }, m_Extents = new Vector3 { x = 4, y = 5, z = 6 } };
            tint = new Color { r = 0.25f, g = 0.5f, b = 0.75f, a = 1 };
            packed = new Color32 { r = 1, g = 2, b = 3, a = 250 };
            mask = new LayerMask { m_Mask = unchecked((int)0x80000001) };
            after = 22;
        }
    }

    public class Arrays : MonoBehaviour
    {
        public int[] ints = { 1, 2, 3 };
        public List<int> intList = new List<int> { 4 };
        public float[] floats;
        public List<float> floatList;
        public double[] doubles = { 1 };
        public long[] longs;
        public byte[] bytes = { 1, 2 };
        public List<byte> byteList;
        public bool[] flags;
        public short[] shorts;
        public char[] letters;
        public Wide[] wides;
        public List<Small> smalls;
        public Vector3[] points = new Vector3[2];
        public List<Vector2> flats;
        public Matrix4x4[] matrices;
        public List<Color32> packs;
        public Bounds[] boxes;
        public int tail = 5;

        public void Fill(VelkaEngine.Object target)
        {
            ints = new int[] { -1, 0, int.MaxValue, 7 };
            intList = null;
            floats = new float[64];
            for (int i = 0; i < floats.Length; ++i)
                floats[i] = i * 0.5f;
            floatList = new List<float> { 1.5f, -2.5f };
            doubles = new double[0];
            longs = new long[] { long.MinValue, 42 };
            bytes = new byte[] { 9, 8, 7, 6, 5 };
            byteList = new List<byte> { 255 };
            flags = new bool[] { true, false, true };
            shorts = new short[] { -2, 3, 4 };
            letters = new char[] { 'a', '\u0416' };
            wides = new Wide[] { Wide.B, Wide.A };
            smalls = new List<Small> { Small.B };
            points = new Vector3[] { new Vector3 { x = 1, y = 2, z = 3 }, new Vector3 { x = -1, y = -2, z = -3 }, new Vector3() };
            flats = new List<Vector2> { new Vector2 { x = 4, y = 5 } };
            matrices = new Matrix4x4[] { new Matrix4x4 { m00 = 1, m01 = 2, m10 = 3, m33 = 4 } };
            packs = new List<Color32> { new Color32 { r = 9, g = 8, b = 7, a = 6 }, new Color32() };
            boxes = new Bounds[] { new Bounds { m_Center = new Vector3 { x = 7 }, m_Extents = new Vector3 { z = 8 } } };
            tail = 6;
        }
    }

    [Serializable]
    public class Inner
    {
        public int number = 5;
        public string label = "inner";
        public float[] values;
    }

    // Stored as it lies in memory.
    [Serializable]
    public struct Packed
    {
        public int id;
        public float weight;
        public Vector3 position;
    }

    [Serializable]
    public struct Mixed
    {
        public int id;
        public string name;
        public short tag;
    }

    public class Nested : MonoBehaviour
    {
        public int first = 1;
        public Inner inner;
        public Packed packed;
        public Mixed mixed;
        public Inner[] inners;
        public List<Inner> innerList = new List<Inner> { new Inner() };
        public Packed[] packs;
        public List<Mixed> mixes;
        public int last = 2;

        public void Fill(VelkaEngine.Object target)
        {
            first = 10;
            inner = new Inner { number = 50, label = "filled", values = new float[] { 1, 2 } };
            packed = new Packed { id = 3, weight = 0.5f, position = new Vector3 { x = 1, y = 2, z = 3 } };
            mixed = new Mixed { id = 4, name = "m\u00e9", tag = -5 };
            inners = new Inner[] { new Inner { number = 6 }, null, new Inner { label = null } };
            innerList = new List<Inner>();
            packs = new Packed[] { new Packed { id = 7 }, new Packed { weight = 8, position = new Vector3 { z = 9 } } };
            mixes = new List<Mixed> { new Mixed { id = 10, name = "ten" }, new Mixed { tag = 11 } };
            last = 20;
        }
    }

    public class References : MonoBehaviour
    {
        public int before = 1;
        public VelkaEngine.Object anyObject;
        public Transform place;
        public Component[] parts = new Component[1];
        public List<VelkaEngine.Object> objects;
        public int after = 2;

        public void Fill(VelkaEngine.Object target)
        {
            before = 11;
            anyObject = target;
            place = null;
            parts = new Component[] { target as Component, null, target as Component };
            objects = new List<VelkaEngine.Object> { null, target };
            after = 22;
        }
    }
}
