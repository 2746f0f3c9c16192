# Seeds for the scene fuzz targets, made at test time: raw height maps (kind "heightmap"), or scene records, whose
# first byte picks the reader: 0 an entity record, 1 a mesh entry (each JSON, a zero byte and its data block), 2 a
# model file of the earlier chunked format.
import os, struct, subprocess, sys

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)

# Raw height maps: 16-bit and 32-bit samples, as exported by terrain tools (and by the engine's own tests).
if sys.argv[2] == "heightmap":
    import math
    samples = [int(32767 + 30000 * math.sin(i * 0.2)) for i in range(16 * 8)]
    maps = {
        "hills.r16": struct.pack("<%dH" % len(samples), *samples),
        "hills.r32": struct.pack("<%df" % len(samples), *[s / 65535 for s in samples]),
        "small.raw": struct.pack("<16f", *[i / 16 for i in range(16)]),
    }
    for name, content in maps.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(content)
    sys.exit(0)


def chunk(id, data=b"", children=()):
    out = struct.pack("<iii", id, len(children), len(data)) + data
    for child in children:
        out += child
    return out


def matrix(t=(0, 0, 0)):
    return struct.pack("<16f", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t[0], t[1], t[2], 1)


vertex = struct.pack("<3f4f4f3ff3f3f4f4B3f", 1, 2, 3, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0)
positions = struct.pack("<iiii", 3, 1, 0, 3) + struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)
indices = struct.pack("<iii", 3, 0, 4) + struct.pack("<3H", 0, 1, 2)
names = struct.pack("<i", 1) + b"name\0root\0"
keys = struct.pack("<i", 2) + matrix() + matrix((1, 0, 0)) + b"walk\0"
model = chunk(1, struct.pack("<i", 2), [chunk(2, matrix(), [chunk(7, names), chunk(10, b"", [chunk(5, positions), chunk(6, indices)]),
                                                          chunk(4, matrix() + struct.pack("<i", 0), [chunk(8, keys)])])])
seeds = {
    "entity.seed": b"\0" + b'{"name": "a", "position": ["0x3f800000", 2, "0x0"], "rotation": ["0x0", "0x42b40000", "0x0"], '
                   b'"color": [1, 0.5, 0.25, 1], "physicsmode": 1, "mass": 2.0, "extras": {"k": [1, 2]}, '
                   b'"kids": [{"name": "b", "kids": [{}]}, {"model": {"islimb": false}}], "scripts": [[97, 46, 108]]}',
    "mesh-binary.seed": b"\1" + b'{"polygonVertices": 3, "vertexStride": 116, "vertexCount": 3, "vertices": 0, '
                        b'"indiceSize": 4, "indiceCount": 3, "indices": 348}\0' + vertex * 3 + struct.pack("<3I", 0, 1, 2),
    "mesh-text.seed": b"\1" + b'{"vertices": [{"position": [1, 2, 3], "normal": [0, 1, 0], "texCoords": [0.5, 0.5], '
                      b'"boneIndices": [1, 2, 3, 4], "boneWeights": [1, 0, 0, 0], "displacement": 0.5}, {}, {}], '
                      b'"indices": [0, 1, 2], "material": 0}',
    "model.seed": b"\2" + model,
}
for name, content in seeds.items():
    with open(os.path.join(folder, name), "wb") as out:
        out.write(content)

# The brush and terrain records the engine writes, saved by the fuzz target itself (its path is the third argument).
if len(sys.argv) > 3 and sys.argv[3]:
    subprocess.run([sys.argv[3]], env=dict(os.environ, VORNEK_SCENE_RECORD_SEEDS=folder), check=True)
