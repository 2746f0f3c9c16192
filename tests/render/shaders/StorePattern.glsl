// The value every storage probe writes at a texel of a level, and writes into the results too.
uint Pattern(uvec3 id, int level)
{
    return (id.x * 73856093u) ^ (id.y * 19349663u) ^ (id.z * 83492791u) ^ (uint(level + 1) * 2654435761u);
}
