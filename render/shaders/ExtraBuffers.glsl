// What a camera pass writes besides its colour, into the buffers its post effects sample ("NORMAL",
// "METALLICROUGHNESS", "ALBEDO", "ZPOSITION"): attachments 1 to 4, each absent unless an effect of the camera
// samples it (writes to an absent one go nowhere). The refraction pass has its own second target instead.
#ifndef REFRACTION
layout(location = 1) out vec4 extranormal;
layout(location = 2) out vec4 extrametalroughness;
layout(location = 3) out vec4 extraalbedo;
layout(location = 4) out vec4 extrazposition;
#endif

// The world normal; occlusion, roughness and metalness in red, green and blue as in the material's texture; the
// surface colour; the world position with the fragment's depth.
void WriteExtraBuffers(vec3 worldnormal, vec3 metalrough, vec4 albedo, vec3 position)
{
#ifndef REFRACTION
    extranormal = vec4(worldnormal, 1.0);
    extrametalroughness = vec4(metalrough, 1.0);
    extraalbedo = albedo;
    extrazposition = vec4(position, gl_FragCoord.z);
#endif
}
