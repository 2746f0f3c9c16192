// Tangent frames and bone rotations travel as quaternions (x, y, z, w). The rows of a quaternion's matrix are the
// images of the axes: row i the tangent, row j the bitangent, row k the normal. The returned matrix holds the rows
// as its columns, so Rows(q) * v is the row vector v times that matrix.
mat3 Rows(vec4 q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return mat3(vec3(1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y - w * z), 2.0 * (x * z + w * y)),
                vec3(2.0 * (x * y + w * z), 1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z - w * x)),
                vec3(2.0 * (x * z - w * y), 2.0 * (y * z + w * x), 1.0 - 2.0 * (x * x + y * y)));
}
