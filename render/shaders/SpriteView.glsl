// How a sprite's quad meets the view that draws it: its view mode turns the node's axes towards the view (about
// no axis, all of them, or only its own x, y or z axis) and its clip region cuts it to a rectangle of the view's
// pixels. Needs Scene.glsl.

const int SPRITEVIEW_DEFAULT = 0;
const int SPRITEVIEW_BILLBOARD = 1;
const int SPRITEVIEW_XROTATION = 2;
const int SPRITEVIEW_YROTATION = 3;
const int SPRITEVIEW_ZROTATION = 4;

int SpriteViewMode(uint id)
{
    const uint flags = NodeFlags(id);
    if ((flags & NODE_SPRITE) == 0u)
        return SPRITEVIEW_DEFAULT;
    if ((flags & NODE_CLIPPED) != 0u)
        return int(noderecords[id * 16u + 15u] & 0xFFu);
    return NodeInt(id, 9u);
}

vec3 UnitOrZero(vec3 v)
{
    const float length2 = dot(v, v);
    return length2 > 0.0 ? v * inversesqrt(length2) : vec3(0.0);
}

// The node's transform with its axes turned as the view mode says; the lengths of the axes (the node's scale, a
// mirrored x axis included) and the translation stay. The quad's front (its -z side) faces the view: a billboard
// takes the view's right, up and forward directions as its x, y and z axes; the axis modes keep the node's own x, y
// or z axis and turn the next axis (z towards the view's forward direction, or for the z mode y towards its up) as
// far as the fixed axis lets it. A view looking along the fixed axis leaves the node as it is.
NodeTransform TurnSprite(NodeTransform node, int mode, NodeTransform view)
{
    const float mirror = dot(cross(node.i, node.j), node.k) < 0.0 ? -1.0 : 1.0;
    const vec3 scale = vec3(length(node.i) * mirror, length(node.j), length(node.k));
    const vec3 fixedaxis = mode == SPRITEVIEW_XROTATION   ? UnitOrZero(node.i) * mirror
                           : mode == SPRITEVIEW_YROTATION ? UnitOrZero(node.j)
                                                          : UnitOrZero(node.k);
    const vec3 target = UnitOrZero(mode == SPRITEVIEW_ZROTATION ? view.j : view.k);
    const vec3 across = target - dot(target, fixedaxis) * fixedaxis;
    const float acrosslength2 = dot(across, across);
    const vec3 turned = across * inversesqrt(max(acrosslength2, 1e-30));
    const vec3 third = cross(turned, fixedaxis) * (mode == SPRITEVIEW_YROTATION ? -1.0 : 1.0);
    mat3 axes = mat3(fixedaxis, third, turned);
    if (mode == SPRITEVIEW_YROTATION)
        axes = mat3(third, fixedaxis, turned);
    else if (mode == SPRITEVIEW_ZROTATION)
        axes = mat3(third, turned, fixedaxis);
    else if (mode == SPRITEVIEW_BILLBOARD)
        axes = mat3(UnitOrZero(view.i), UnitOrZero(view.j), UnitOrZero(view.k));
    const bool turns = mode >= SPRITEVIEW_BILLBOARD && mode <= SPRITEVIEW_ZROTATION &&
                       (mode == SPRITEVIEW_BILLBOARD || acrosslength2 > 1e-8);
    if (turns)
    {
        node.i = axes[0] * scale.x;
        node.j = axes[1] * scale.y;
        node.k = axes[2] * scale.z;
    }
    return node;
}

int Signed16(uint bits) { return bitfieldExtract(int(bits), 0, 16); }

// Four clip distances that keep a clipped node inside its region, a rectangle of the view's pixels with the origin
// at the top-left corner: left <= x < right and top <= y < bottom, from words 9 and 11. Positive everywhere for a
// node without a region. A camera with a viewport measures the region from the viewport's top-left corner in the
// target's pixels, as the interface it draws lays out its widgets, so the region keeps its size in pixels whatever
// the viewport's size.
vec4 ClipRegionDistances(uint id, vec4 clip)
{
    if ((NodeFlags(id) & NODE_CLIPPED) == 0u)
        return vec4(1.0);
    const uint low = noderecords[id * 16u + 9u], high = noderecords[id * 16u + 11u];
    const bool viewport = pass.viewwidth > 0u && pass.viewheight > 0u;
    const vec2 size =
        viewport ? vec2(pass.viewwidth, pass.viewheight) : vec2(max(pass.width, 1u), max(pass.height, 1u));
    // Pixel p of the view lies at 2 p / size - 1 in normalised coordinates, that is at clip.xy = that times clip.w.
    const vec2 lefttop = 2.0 * vec2(Signed16(low), Signed16(low >> 16)) / size - 1.0;
    const vec2 rightbottom = 2.0 * vec2(Signed16(high), Signed16(high >> 16)) / size - 1.0;
    return vec4(clip.x - lefttop.x * clip.w, rightbottom.x * clip.w - clip.x, clip.y - lefttop.y * clip.w,
                rightbottom.y * clip.w - clip.y);
}
