using VelkaEngine;

namespace VelkaTests
{
    // Projector properties from a script: planes the consistency check
    // would refuse are stored as given; the answer lists what reads back.
    public static class ProjectorProbe
    {
        public static string SetAll(Projector projector, Material material)
        {
            projector.nearClipPlane = 5f;
            projector.farClipPlane = 5f;
            projector.fieldOfView = float.NaN;
            projector.aspectRatio = 2f;
            projector.orthographic = true;
            projector.orthographicSize = 0f;
            projector.ignoreLayers = 48;
            projector.material = material;
            string name = projector.material == null ? "null" : projector.material.name;
            return projector.nearClipPlane + "|" + projector.farClipPlane + "|" + float.IsNaN(projector.fieldOfView) + "|" +
                   projector.aspectRatio + "|" + projector.orthographic + "|" + projector.orthographicSize + "|" +
                   projector.ignoreLayers + "|" + name;
        }
    }
}
