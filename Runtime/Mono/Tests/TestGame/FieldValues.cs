using System;
using System.Collections.Generic;
using VelkaEngine;

#pragma warning disable 0649

// Scripts of the engine-value and reference field tests: every fixed struct
// as a single field, an array and a list, and references to engine objects.
namespace Fields
{
    public class Values : MonoBehaviour
    {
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
        public int tail = 5;
    }

    public class ValueArrays : MonoBehaviour
    {
        public Vector2[] v2s;
        public List<Vector3> v3s;
        public Vector4[] v4s;
        public List<Quaternion> rotations;
        public Rect[] areas;
        public Matrix4x4[] matrices;
        public List<Bounds> boxes;
        public Color[] tints;
        public Color32[] packs;
        public List<LayerMask> masks;
        public int tail = 5;
    }

    // A script component other scripts refer to.
    public class Target : MonoBehaviour {}

    public class TargetWhoseClassNameIsMuchLongerThanTheHundredAndTwentyCharactersThatAFixedBufferForTheReferenceTypeNameWouldHoldAndMoreBesides : MonoBehaviour {}

    public class LongNames : MonoBehaviour
    {
        public TargetWhoseClassNameIsMuchLongerThanTheHundredAndTwentyCharactersThatAFixedBufferForTheReferenceTypeNameWouldHoldAndMoreBesides far;
        public int tail = 5;
    }

    public class References : MonoBehaviour
    {
        public Transform place;
        public Target target;
        public VelkaEngine.Object anyObject;
        public Component[] parts;
        public List<Target> targets;
        public int tail = 5;
    }
}
