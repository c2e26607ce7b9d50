using System;
using System.Collections.Generic;
using VelkaEngine;

#pragma warning disable 0067, 0169, 0414, 0649

// Scripts of the script-field serialization tests: which fields are
// serialized, every primitive, enums on every base, strings, arrays and
// lists, base classes and the serialization callbacks.
namespace Fields
{
    public enum ByteEnum : byte { A = 1, B = 200 }
    public enum IntEnum { A = 1, B = -5 }
    public enum LongEnum : long { A = 1 }
    public enum ShortEnum : short { A = 1 }
    public enum SByteEnum : sbyte { A = 1 }
    public enum UIntEnum : uint { A = 1 }

    [Serializable]
    public class Plain { public int value; }

    [Serializable]
    public class Node
    {
        public Node next;
        public Plain inner;
        public int[] values;
        public int value;
    }

    // Every primitive, in declaration order.
    public class Primitives : MonoBehaviour
    {
        public bool flag;
        public sbyte tiny;
        public byte octet;
        public char letter;
        public short small;
        public ushort usmall;
        public int number;
        public uint unumber = 11;
        public long big;
        public ulong ubig;
        public float real;
        public double precise = 2.5;
        public string text = "initial";
        public ByteEnum byteEnum;
        public IntEnum intEnum;
    }

    // Which fields the rules take: shown ones are named "kept*".
    public class Rules : MonoBehaviour
    {
        public int keptPublic;
        private int hidden;
        protected int guarded;
        internal int inside;
        [SerializeField] private int keptPrivate;
        [NonSerialized] public int notSerialized;
        public static int shared;
        public const int constant = 3;
        public readonly int fixedValue = 4;
        public Action callback;
        public Func<int> producer;
        public Rules self;
        public Plain plain;
        public Vector3 position;
        public LongEnum longEnum;
        public ShortEnum shortEnum;
        public SByteEnum sbyteEnum;
        public UIntEnum uintEnum;
        public int[][] jagged;
        public List<List<int>> nestedLists;
        public Dictionary<int, int> map;
        public object anything;
        public int keptLast;
    }

    [SerializePrivateVariables]
    public class AllPrivate : MonoBehaviour
    {
        private int keptA;
        private string keptB;
    }

    public class BaseFields : MonoBehaviour
    {
        public int baseFirst;
        public int baseSecond;
    }

    public class DerivedFields : BaseFields
    {
        public int derived;
    }

    public class Collections : MonoBehaviour
    {
        public int[] ints = new int[] { 9 };
        public List<float> floats;
        public string[] strings;
        public List<string> names;
        public byte[] bytes;
        public bool[] flags;
        public short[] shorts;
        public char[] letters;
        public long[] longs;
        public double[] doubles;
        public IntEnum[] intEnums;
        public int tail;
    }

    public class Receiver : MonoBehaviour, ISerializationCallbackReceiver
    {
        [NonSerialized] public int before;
        [NonSerialized] public int after;
        [NonSerialized] public int valueSeenAfter;
        public int value;
        public bool throwing;

        public void OnBeforeSerialize()
        {
            before++;
            if (throwing)
                throw new InvalidOperationException("before");
        }

        public void OnAfterDeserialize()
        {
            after++;
            valueSeenAfter = value;
            if (throwing)
                throw new InvalidOperationException("after");
        }
    }

    // The benchmark's behaviour: 8 numbers, a string and a float[64].
    public class Bench : MonoBehaviour
    {
        public int a;
        public int b;
        public int c;
        public int d;
        public float e;
        public float f;
        public float g;
        public float h;
        public string label;
        public float[] samples;
    }
}
