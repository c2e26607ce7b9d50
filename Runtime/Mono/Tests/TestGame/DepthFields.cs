using System;
using System.Collections.Generic;
using VelkaEngine;

#pragma warning disable 0649

namespace NestedFields
{
    // A node with two lists of its own kind: every branch meets the depth
    // limit on its own.
    [Serializable]
    public class TwinNode
    {
        public int value;
        public List<TwinNode> left;
        public TwinNode[] right;
    }

    public class TwinTree : MonoBehaviour
    {
        public TwinNode root;
    }
}
