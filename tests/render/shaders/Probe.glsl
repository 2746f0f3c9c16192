// What every probe shares: one invocation per texel (work groups of one), the texture's slot as a specialization
// constant, and one result word per invocation in the storage buffer of binding 1.
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;
layout(constant_id = 0) const int slot = 0;
layout(std430, binding = 1) writeonly buffer Results { uint results[]; };

uint Invocation()
{
    const uvec3 id = gl_GlobalInvocationID;
    const uvec3 count = gl_NumWorkGroups;
    return (id.z * count.y + id.y) * count.x + id.x;
}
