// What the surfaces of one pipeline use of their material and mesh. Every constant is on by default, which is the
// path that is right for any surface; a pipeline whose surfaces lack a feature turns its constant off, and the work
// the feature costs for each pixel folds away. What an off constant leaves out gives the same result as the default
// path does for such a surface (a missing texture reads as white, a white colour leaves the product as it is), so
// the pictures do not change. The engine's side of these numbers is RenderPipelineSettings' `omitted` bits.
// A base colour texture may be in slot 0 (its slot may still read -1).
layout(constant_id = 0) const bool UsesBaseTexture = true;
// The material's emission colour is not black, or it has an emission texture.
layout(constant_id = 1) const bool UsesEmission = true;
// The material's colour is not opaque white.
layout(constant_id = 2) const bool UsesMaterialColour = true;
// The mesh's vertex colours are not all opaque white: without them the colour is the instance's, the same over
// each triangle, and needs no interpolation.
layout(constant_id = 3) const bool UsesVertexColour = true;
// A normal, metal-roughness or occlusion texture may be in its slot.
layout(constant_id = 4) const bool UsesNormalTexture = true;
layout(constant_id = 5) const bool UsesMetalRoughTexture = true;
layout(constant_id = 6) const bool UsesOcclusionTexture = true;
// The material may be transparent (its record's flag may be set).
layout(constant_id = 8) const bool UsesTransparency = true;
// The vertex stage's clip distances cut clip regions (off on a device without them: the fragment stage cuts).
layout(constant_id = 9) const bool ClipsInVertexStage = true;
