# Seeds for the loader fuzz targets, made at test time: small files of each format the loaders read.
import base64, json, os, shutil, struct, sys

folder = sys.argv[1]
kind = sys.argv[2]
os.makedirs(folder, exist_ok=True)


def dds(width, height, pixel_format, data, mips=1, depth=0, caps=0x1000, caps2=0, dx10=None):
    header = struct.pack("<4sIIIIIII44x", b"DDS ", 124, 0x21007, height, width, 0, depth, mips)
    header += pixel_format + struct.pack("<IIIII", caps, caps2, 0, 0, 0)
    if dx10 is not None:
        header += struct.pack("<IIIII", *dx10)
    return header + data


def masks(flags, bits, r, g, b, a):
    return struct.pack("<II4sIIIII", 32, flags, b"\0\0\0\0", bits, r, g, b, a)


def fourcc(code):
    return struct.pack("<II4sIIIII", 32, 4, code, 0, 0, 0, 0, 0)


def pattern(count, seed=1):
    return bytes((i * 131 + seed * 17) & 255 for i in range(count))


seeds = {}
if kind == "dds":
    rgba = masks(0x41, 32, 0xff, 0xff00, 0xff0000, 0xff000000)
    seeds = {
        "rgba.dds": dds(4, 4, rgba, pattern(64 + 16 + 4), mips=3),
        "rgb.dds": dds(4, 2, masks(0x40, 24, 0xff0000, 0xff00, 0xff, 0), pattern(24)),
        "bc1.dds": dds(8, 8, fourcc(b"DXT1"), pattern(32 + 8 + 8 + 8), mips=4),
        "cube.dds": dds(4, 4, fourcc(b"DXT5"), pattern(6 * 16), caps=0x1008, caps2=0xfe00),
        "volume.dds": dds(2, 2, rgba, pattern(32 + 4), mips=2, depth=2, caps=0x1008, caps2=0x200000),
        "array.dds": dds(4, 4, fourcc(b"DX10"), pattern(3 * 64), dx10=(28, 3, 0, 3, 0)),
        "half.dds": dds(2, 2, fourcc(b"DX10"), pattern(8), dx10=(54, 3, 0, 1, 0)),
    }
elif kind == "tex":
    def tex(code, target, width, height, levels, faces=1, stored=4):
        out = struct.pack("<13i", 0x584554, 1, code, target, width, height, 1, 0, 1, 0, 0, 0, len(levels))
        for w, h, size in levels:
            out += struct.pack("<3i", w, h, size) + pattern(size) * faces
        return out
    seeds = {
        "rgba.tex": tex(1, 1, 4, 4, [(4, 4, 64), (2, 2, 16), (1, 1, 4)]),
        "rgb.tex": tex(7, 2, 2, 2, [(2, 2, 12), (1, 1, 3)]),
        "bc1.tex": tex(4, 1, 8, 8, [(8, 8, 32), (4, 4, 8), (2, 2, 8), (1, 1, 8)]),
        "normal.tex": tex(20, 1, 4, 4, [(4, 4, 16)]),
        "cube.tex": tex(6, 4, 4, 4, [(4, 4, 16)], faces=6),
    }
elif kind == "obj":
    seeds = {
        "box.obj": "mtllib lib.mtl\no box\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nvt 0 0\nvt 1 1\n"
                   "vn 0 0 1\nusemtl red\nf 1/1/1 2/2/1 3/1/1 4/2/1\nf -1 -2 -3\nusemtl blue\nf 1//1 2//1 3//1 4//1 5//1\n"
                   "\0newmtl red\nKd 1 0 0\nd 0.5\nmap_Kd -s 1 1 1 tex.png\nnewmtl blue\nKe 0 0 1\nTr 0.2\nmap_Bump b.dds\n",
        "plain.obj": "v 1 2 3\nv 4 5 6\nv 7 8 9\nf 1 2 3\n",
    }
elif kind == "mat":
    seeds = {
        "rock.mat": "//Halvane Material File\r\ndiffuse=1,0.5,0.25,1\r\ntexture0=\"rock.dds\"\r\nblendmode=4\r\n"
                    "shader=Shaders\\Model\\leaves.shader\r\ncastshadows=0\r\ncullbackfaces=1\r\n",
        "glow.mat": "texture1=normal.dds\nblendmode=3\nalphamask=1\ncaulk=1\nshader=emission\n",
    }
elif kind == "gmf":
    def chunk(body):
        return struct.pack("<Q", len(body) + 8) + body
    vertex = lambda x, y: struct.pack("<3f4f4f3f1f3f3f3f4f4B", x, y, 0, 1, 1, 1, 1, x, y, 0, 0, 0, 0, 1, 1,
                                      1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)[:116]
    vertices = b"".join(vertex(x, y) for x, y in ((0, 0), (1, 0), (0, 1)))
    mesh = chunk(struct.pack("<ii", 3, 1) + bytes(52) + struct.pack("<I", 3) + vertices +
                 struct.pack("<I3I", 3, 0, 1, 2) + struct.pack("<ii", 0, 0))
    material_json = b'{"material": {"texture0": 0}}'
    material = chunk("stone".encode("utf-16-le") + b"\0\0" + struct.pack("<Q", len(material_json)) + material_json)
    def node(kind, parent, levels):
        body = struct.pack("<ii", kind, parent) + "node".encode("utf-16-le") + b"\0\0" + struct.pack("<i", 1)
        body += struct.pack("<3d3f4f3d16d4f", 1, 2, 3, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1,
                            1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1)
        if kind == 1:
            body += struct.pack("<i", len(levels)) + b"".join(struct.pack("<i", len(l)) + struct.pack("<%di" % len(l), *l) for l in levels)
        return chunk(body)
    nodes = node(1, 0, [[1]]) + node(0, 1, [])
    head = b"GMF2" + struct.pack("<i", 200) + b"null\0"
    start = len(head) + 64
    sections = [(0, b""), (1, material), (1, mesh), (2, nodes)]
    table, body, at = b"", b"", start
    for count, data in sections:
        table += struct.pack("<QQ", count, at)
        body += data
        at += len(data)
    seeds = {"model.gmf": head + table + body}
for name, content in seeds.items():
    with open(os.path.join(folder, name), "wb") as out:
        out.write(content if isinstance(content, bytes) else content.encode("utf-8"))


# glTF: the self-contained samples under the input folder (GLB files and text files with data URIs) and a few
# small files of our own.
source = sys.argv[3] if len(sys.argv) > 3 else ""


def glb(document, binary):
    text = json.dumps(document).encode()
    text += b" " * (-len(text) % 4)
    binary += b"\0" * (-len(binary) % 4)
    body = struct.pack("<I4s", len(text), b"JSON") + text
    if binary:
        body += struct.pack("<I4s", len(binary), b"BIN\0") + binary
    return struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body


def gltf_seeds():
    for root, _, files in os.walk(source):
        for name in files:
            path = os.path.join(root, name)
            if os.path.getsize(path) > 256 * 1024:
                continue
            if name.endswith(".glb") or (name.endswith(".gltf") and b"data:" in open(path, "rb").read()):
                shutil.copy(path, os.path.join(folder, name.replace(".", "_") + ".seed"))
    positions = struct.pack("<12f", 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0)
    indices = struct.pack("<6H", 0, 1, 2, 3, 0, 2)
    weights = struct.pack("<16B", 255, 0, 0, 0, 128, 127, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1)
    binary = positions + indices + weights
    document = {
        "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0, 1]}],
        "nodes": [{"mesh": 0, "scale": [-1, 1, 1], "children": [2]}, {"mesh": 1, "matrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1]},
                  {"mesh": 0, "rotation": [0, 0.7071, 0, 0.7071], "extras": {"user": {"a": 1}}}],
        "buffers": [{"byteLength": len(binary)}],
        "bufferViews": [{"buffer": 0, "byteLength": 48}, {"buffer": 0, "byteOffset": 48, "byteLength": 12},
                        {"buffer": 0, "byteOffset": 60, "byteLength": 16, "byteStride": 4}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "type": "VEC3", "count": 4},
                      {"bufferView": 1, "componentType": 5123, "type": "SCALAR", "count": 6},
                      {"bufferView": 2, "componentType": 5121, "type": "VEC4", "count": 4, "normalized": True},
                      {"componentType": 5126, "type": "VEC2", "count": 4}],
        "meshes": [{"name": "m", "primitives": [{"attributes": {"POSITION": 0, "JOINTS_0": 2, "WEIGHTS_0": 2, "TEXCOORD_0": 3}, "indices": 1, "material": 0},
                                                {"attributes": {"POSITION": 0}, "mode": 5}]},
                   {"primitives": [{"attributes": {"POSITION": 0, "COLOR_0": 2}, "extensions": {"VORNEK_primitive_quads": {"indices": 1}}}]}],
        "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [0.5, 0.5, 0.5, 1], "baseColorTexture": {"index": 0}}, "alphaMode": "MASK",
                       "extensions": {"KHR_materials_transmission": {"transmissionFactor": 0.5}}}],
        "textures": [{"source": 0, "extensions": {"MSFT_texture_dds": {"source": 1}}}],
        "images": [{"bufferView": 1, "mimeType": "image/png"}, {"uri": "data:image/png;base64,iVBORw0KGgo="}],
    }
    with open(os.path.join(folder, "quads.seed"), "wb") as out:
        out.write(glb(document, binary))
    document["buffers"][0]["uri"] = "data:application/octet-stream;base64," + base64.b64encode(binary).decode()
    with open(os.path.join(folder, "text.seed"), "wb") as out:
        out.write(json.dumps(document).encode())
    # Sixty animations sharing one 4096-key time track over 250 nodes: once asked for gigabytes of keyframes.
    times = struct.pack("<4096f", *[k / 30.0 for k in range(4096)])
    kids = list(range(1, 251))
    shared = {
        "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"children": kids}] + [{"name": "n%d" % n} for n in kids],
        "buffers": [{"byteLength": len(times)}],
        "bufferViews": [{"buffer": 0, "byteLength": len(times)}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "type": "SCALAR", "count": 4096},
                      {"componentType": 5126, "type": "VEC3", "count": 4096}],
        "animations": [{"samplers": [{"input": 0, "output": 1}],
                        "channels": [{"sampler": 0, "target": {"node": kids[a], "path": "translation"}}]}
                       for a in range(60)],
    }
    with open(os.path.join(folder, "shared-keys.seed"), "wb") as out:
        out.write(glb(shared, times))


if kind == "gltf":
    gltf_seeds()
