using System;
using System.Collections.Generic;
using VelkaEngine;

#pragma warning disable 0649

namespace Fields
{
    // The element of the list benchmark: a struct laid out as it is stored.
    [Serializable]
    public struct BenchItem
    {
        public Vector3 position;
        public float weight;
        public int id;
    }

    // The field benchmark's behaviour without its string: 8 numbers and a
    // float[64], so that its other fields are measured on their own.
    public class NumberBench : MonoBehaviour
    {
        public int a;
        public int b;
        public int c;
        public int d;
        public float e;
        public float f;
        public float g;
        public float h;
        public float[] samples;
    }

    // The list benchmark's behaviour: a list of structs and a vector array.
    public class ItemBench : MonoBehaviour
    {
        public List<BenchItem> items;
        public Vector3[] points;
    }
}
