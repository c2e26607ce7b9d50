using System;
using System.Collections.Generic;
using VelkaEngine;

#pragma warning disable 0649

namespace Fields
{
    // References inside a nested class, for scenes loaded on the loading thread.
    [Serializable]
    public class Link
    {
        public Transform place;
        public Target target;
        public int weight;
    }

    public class LinkHolder : MonoBehaviour
    {
        public Transform place;
        public Link link;
        public List<Link> links;
        public int tail;
        // Set only by the constructor, which runs where the instance is made.
        [NonSerialized] public int constructed = 3;
    }
}
