using System;
using System.Collections.Generic;
using VelkaEngine;

#pragma warning disable 0067, 0169, 0414, 0649

// Scripts of the nested-class field tests: serializable classes and structs
// as fields, arrays and lists, a struct inside a struct, classes that are not
// serialized inline, a nine-level chain, a class with a list of its own kind
// and nested serialization callbacks.
namespace NestedFields
{
    [Serializable]
    public class Inner
    {
        public int number = 5;
        public string label = "inner";
        public int[] values;
        [NonSerialized] public int constructorRuns;

        public Inner() { constructorRuns++; }
    }

    [Serializable]
    public struct Point
    {
        public int x;
        public short y;
    }

    [Serializable]
    public struct Segment
    {
        public Point a;
        public int weight;
        public Point b;
    }

    public class Unmarked { public int hidden; }

    [Serializable]
    public abstract class AbstractPart { public int part; }

    [Serializable]
    public class Box<T> { public T boxed; }

    public class Holder : MonoBehaviour
    {
        public int first;
        public Inner inner;
        public Segment segment;
        public Unmarked unmarked;
        public AbstractPart abstractPart;
        public Box<int> box;
        public Box<int>[] boxes;
        public Inner[] innerArray;
        public List<Inner> innerList;
        public Point[] points;
        public List<Segment> segments;
        public int last;
    }

    [Serializable] public class Level1 { public int v1; public Level2 next; }
    [Serializable] public class Level2 { public int v2; public Level3 next; }
    [Serializable] public class Level3 { public int v3; public Level4 next; }
    [Serializable] public class Level4 { public int v4; public Level5 next; }
    [Serializable] public class Level5 { public int v5; public Level6 next; }
    [Serializable] public class Level6 { public int v6; public Level7 next; }
    [Serializable] public class Level7 { public int v7; public Level8 next; }
    [Serializable] public class Level8 { public int v8; public Level9 next; }
    [Serializable] public class Level9 { public int v9; }

    public class Chain : MonoBehaviour
    {
        public Level1 root;
    }

    [Serializable]
    public class TreeNode
    {
        public int value;
        public List<TreeNode> children;
    }

    public class Tree : MonoBehaviour
    {
        public TreeNode root;
    }

    public static class CallOrder
    {
        public static int next;
    }

    [Serializable]
    public class NestedReceiver : ISerializationCallbackReceiver
    {
        public int value;
        [NonSerialized] public int afterCount;
        [NonSerialized] public int afterOrder;
        [NonSerialized] public int valueSeenAfter;
        [NonSerialized] public int beforeCount;

        public void OnBeforeSerialize() { beforeCount++; }

        public void OnAfterDeserialize()
        {
            afterCount++;
            afterOrder = ++CallOrder.next;
            valueSeenAfter = value;
        }
    }

    public class ReceiverHolder : MonoBehaviour, ISerializationCallbackReceiver
    {
        public NestedReceiver single;
        public List<NestedReceiver> many;
        [NonSerialized] public int afterOrder;

        public void OnBeforeSerialize() {}
        public void OnAfterDeserialize() { afterOrder = ++CallOrder.next; }
    }
}
