using VelkaEngine;

namespace VelkaTests
{
    // The 2D physics classes from a script; each probe answers what it saw.
    public static class Physics2DProbe
    {
        static string Name(Object o) { return o == null ? "null" : o.name; }
        static string Pair(Vector2 v) { return "(" + v.x + ", " + v.y + ")"; }

        public static string Describe(Collision2D collision)
        {
            string seen = Name(collision.rigidbody) + "|" + Name(collision.collider) + "|" + Pair(collision.relativeVelocity) + "|" +
                          collision.enabled + "|" + collision.contacts.Length;
            foreach (ContactPoint2D contact in collision.contacts)
                seen += "|" + Pair(contact.point) + " " + Pair(contact.normal) + " " + Name(contact.otherCollider) + " " + Name(contact.collider);
            return seen;
        }

        // Moves, pushes and asks the rigidbody; NaN values are refused natively.
        public static string Drive(Rigidbody2D body, Collider2D own, Collider2D other)
        {
            string seen = Name(own.attachedRigidbody) + "|" + body.IsTouching(other) + "|" + Physics2D.IsTouching(own, other) + "|" + own.IsTouchingLayers();
            Vector2 v; v.x = 3; v.y = 4;
            body.velocity = v;
            seen += "|" + Pair(body.velocity);
            Vector2 bad; bad.x = float.NaN; bad.y = 0;
            body.velocity = bad;
            body.position = bad;
            body.AddForce(bad, ForceMode2D.Impulse);
            seen += "|" + Pair(body.velocity);
            body.rotation = 90;
            seen += "|" + body.rotation + "|" + Pair(body.GetRelativeVector(v));
            Physics2D.IgnoreCollision(own, other);
            seen += "|" + Physics2D.GetIgnoreCollision(other, own);
            Physics2D.IgnoreCollision(own, other, false);
            seen += "|" + Physics2D.GetIgnoreCollision(other, own);
            return seen;
        }

        public static string Polygon(PolygonCollider2D polygon)
        {
            string seen = polygon.pathCount + "|" + polygon.points.Length + "|" + polygon.shapeCount;
            try { polygon.GetPath(-1); } catch (System.ArgumentException e) { seen += "|" + e.Message; }
            try { polygon.GetPath(1); } catch (System.ArgumentException e) { seen += "|" + e.Message; }
            Vector2 zero = new Vector2();
            polygon.CreatePrimitive(2);
            polygon.CreatePrimitive(4, zero);
            Vector2 scale; scale.x = 1; scale.y = 2;
            polygon.CreatePrimitive(4, scale);
            seen += "|" + polygon.GetTotalPointCount() + "|" + Pair(polygon.points[0]) + "|" + polygon.shapeCount;
            polygon.pathCount = 2;
            Vector2[] square = new Vector2[4];
            square[0].x = 3; square[0].y = 3; square[1].x = 4; square[1].y = 3; square[2].x = 4; square[2].y = 4; square[3].x = 3; square[3].y = 4;
            polygon.SetPath(1, square);
            polygon.SetPath(5, square);
            seen += "|" + polygon.pathCount + "|" + polygon.GetTotalPointCount() + "|" + polygon.shapeCount + "|" + Pair(polygon.GetPath(1)[2]);
            polygon.pathCount = 0;
            seen += "|" + polygon.points.Length + "|" + polygon.errorState;
            return seen;
        }

        public static string Edge(EdgeCollider2D edge)
        {
            Vector2[] one = new Vector2[1];
            edge.points = one;
            Vector2[] three = new Vector2[3];
            three[1].x = 1; three[2].x = 2; three[2].y = 1;
            string seen = edge.pointCount + "|";
            edge.points = three;
            seen += edge.pointCount + "|" + edge.edgeCount + "|" + Pair(edge.points[2]) + "|" + edge.shapeCount;
            return seen;
        }
    }
}
