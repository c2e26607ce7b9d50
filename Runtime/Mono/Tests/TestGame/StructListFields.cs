using System;
using System.Collections.Generic;
using VelkaEngine;

#pragma warning disable 0649

namespace NestedFields
{
    // Stored exactly as it lies in memory: a vector, a float and an int.
    [Serializable]
    public struct Sample
    {
        public Vector3 position;
        public float weight;
        public int id;
    }

    // The double lies 8 bytes in, after padding the stream does not have.
    [Serializable]
    public struct Gapped
    {
        public int id;
        public double weight;
    }

    public class Samples : MonoBehaviour
    {
        public int first;
        public List<Sample> sampleList;
        public Sample[] sampleArray;
        public Gapped[] gapped;
        public int last;
    }
}
