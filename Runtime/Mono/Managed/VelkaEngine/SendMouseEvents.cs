using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // The mouse as seen by objects under it. The GUI reports every event in
    // which one of its controls took the mouse; the report stands until the
    // frame's mouse events have been sent, so no object hears a mouse that
    // a control is using.
    //
    // Each frame every camera under the mouse is asked, in three kinds: the
    // GUI element its GUI layer hits, the 3D collider and the 2D collider its
    // ray hits. Within a kind the camera drawn last (the greatest depth)
    // wins; each kind keeps its own hover and press, so a GUI element and a
    // collider behind it both hear the mouse.
    internal static class SendMouseEvents
    {
        const int kHitGUI = 0, kHit3D = 1, kHit2D = 2, kHitKinds = 3;
        const int kIgnoreRaycastLayerMask = 1 << 2;

        static bool s_MouseUsed;
        static readonly GameObject[] s_Hovered = new GameObject[kHitKinds];
        static readonly GameObject[] s_Pressed = new GameObject[kHitKinds];
        static readonly GameObject[] s_Hit = new GameObject[kHitKinds];
        static readonly float[] s_HitDepth = new float[kHitKinds];

        internal static bool mouseUsedByGUI { get { return s_MouseUsed; } }

        private static void SetMouseMoved() { s_MouseUsed = true; }

        private static void DoSendMouseEvents(int skipRTCameras)
        {
            Vector3 mouse = Input.mousePosition;
            for (int kind = 0; kind < kHitKinds; ++kind)
            {
                s_Hit[kind] = null;
                s_HitDepth[kind] = float.NegativeInfinity;
            }
            if (!s_MouseUsed)
            {
                Camera[] cameras = Camera.allCameras;
                for (int i = 0; i < cameras.Length; ++i)
                    HitThrough(cameras[i], mouse, skipRTCameras != 0);
            }
            s_MouseUsed = false;
            for (int kind = 0; kind < kHitKinds; ++kind)
                SendEvents(kind, s_Hit[kind]);
        }

        static void Keep(int kind, GameObject hit, float depth)
        {
            if (hit != null && depth >= s_HitDepth[kind])
            {
                s_Hit[kind] = hit;
                s_HitDepth[kind] = depth;
            }
        }

        static void HitThrough(Camera camera, Vector3 mouse, bool skipRenderTextures)
        {
            if (camera == null || (skipRenderTextures && camera.targetTexture != null))
                return;
            Rect rect = camera.pixelRect;
            if (mouse.x < rect.m_XMin || mouse.x >= rect.m_XMin + rect.m_Width || mouse.y < rect.m_YMin || mouse.y >= rect.m_YMin + rect.m_Height)
                return;
            float depth = camera.depth;

            GUILayer layer = camera.GetComponent<GUILayer>();
            if (layer != null && layer.enabled)
            {
                GUIElement element = layer.HitTest(mouse);
                if (element != null)
                    Keep(kHitGUI, element.gameObject, depth);
            }

            int mask = camera.cullingMask & camera.eventMask & ~kIgnoreRaycastLayerMask;
            if (mask == 0)
                return;
            Ray ray = camera.ScreenPointToRay(mouse);
            // From the near plane to the far plane along this ray: the view
            // axis is the ray through the middle of the camera's rectangle.
            Vector3 centre = new Vector3(rect.m_XMin + rect.m_Width * 0.5f, rect.m_YMin + rect.m_Height * 0.5f, 0f);
            Vector3 forward = camera.ScreenPointToRay(centre).direction;
            Vector3 direction = ray.direction;
            float along = direction.x * forward.x + direction.y * forward.y + direction.z * forward.z;
            float distance = camera.farClipPlane - camera.nearClipPlane;
            if (along > 1e-6f)
                distance /= along;

            Keep(kHit3D, INTERNAL_CALL_HitGameObject(ref ray, distance, mask), depth);

            RaycastHit2D hit2D = Physics2D.GetRayIntersection(ray, distance, mask);
            Collider2D collider2D = hit2D.collider;
            if (collider2D != null)
            {
                Rigidbody2D body = hit2D.rigidbody;
                Keep(kHit2D, body != null ? body.gameObject : collider2D.gameObject, depth);
            }
        }

        // A message a throwing handler cannot stop: the engine reports the
        // exception and the other messages of the frame still go out.
        static void Send(GameObject target, string message)
        {
            if (target != null)
                target.SendMessage(message, null, SendMessageOptions.DontRequireReceiver);
        }

        static void SendEvents(int kind, GameObject hit)
        {
            if (Input.GetMouseButtonDown(0))
            {
                if (hit != null)
                {
                    s_Pressed[kind] = hit;
                    Send(hit, "OnMouseDown");
                }
            }
            else if (!Input.GetMouseButton(0))
            {
                GameObject pressed = s_Pressed[kind];
                s_Pressed[kind] = null;
                if (pressed != null)
                {
                    Send(pressed, "OnMouseUp");
                    if (pressed == hit)
                        Send(pressed, "OnMouseUpAsButton");
                }
            }
            else if (s_Pressed[kind] != null)
            {
                Send(s_Pressed[kind], "OnMouseDrag");
            }

            GameObject hovered = s_Hovered[kind];
            s_Hovered[kind] = hit;
            if (hit == hovered)
            {
                Send(hit, "OnMouseOver");
                return;
            }
            Send(hovered, "OnMouseExit");
            Send(hit, "OnMouseEnter");
            Send(hit, "OnMouseOver");
        }

        // The game object of the nearest 3D collider on the ray within
        // distance (triggers as the physics settings say): its rigidbody's,
        // else its own; null without a hit or without 3D physics.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern GameObject INTERNAL_CALL_HitGameObject(ref Ray ray, float distance, int layerMask);
    }
}
