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

    // The list benchmark's behaviour: a list of structs and a vector array.
    public class ItemBench : MonoBehaviour
    {
        public List<BenchItem> items;
        public Vector3[] points;
    }
}
