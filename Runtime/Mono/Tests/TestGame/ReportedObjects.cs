using System;
using System.Collections.Generic;
using VelkaEngine;

#pragma warning disable 0649, 0414

// A behaviour whose serialized fields hold managed objects in every place
// the reporting transfer walks, and some it must not.
namespace Callbacks
{
    [Serializable]
    public class ReportedLink
    {
        public Transform place;
        // A field of its own class is not serialized, so it is not followed.
        public ReportedLink next;
        public int weight;
    }

    [Serializable]
    public struct ReportedSpot
    {
        public ReportedLink link;
        public float height;
    }

    public class ReportedHolder : MonoBehaviour
    {
        public Transform place;
        public Transform none;
        public ReportedLink link;
        public ReportedSpot spot;
        public List<ReportedLink> links;
        public Component[] parts;
        public string label = "text";
        [NonSerialized] public Transform hidden;
        private Transform secret;

        void Awake()
        {
            place = transform;
            link = new ReportedLink { place = transform, next = new ReportedLink { place = transform } };
            spot.link = new ReportedLink();
            links = new List<ReportedLink> { new ReportedLink { place = transform }, null };
            parts = new Component[] { this, null, transform };
            hidden = transform;
            secret = transform;
        }
    }
}
