# Seeds for the scene-file fuzz targets, made at test time. "legacy": the earlier binary scene files of the
# importer's tests, which the fuzz target itself writes (its path is the third argument). "scenes": JSON scene
# documents, some followed by a zero byte and a data block that their records point into.
import json, os, struct, subprocess, sys

folder = sys.argv[1]
kind = sys.argv[2]
os.makedirs(folder, exist_ok=True)

if kind == "legacy":
    subprocess.run([sys.argv[3]], env=dict(os.environ, VORNEK_LEGACY_SEEDS=folder), check=True)
elif kind == "scenes":
    cube = struct.pack("<24f", *[c for x in (-1, 1) for y in (-1, 1) for z in (-1, 1) for c in (x, y, z)])
    faces = b"".join(struct.pack("<4H", *f) for f in ((0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)))


    def scene(document, block=b""):
        text = json.dumps(document, indent=1).encode()
        if block:
            block += b"\0" * (-len(block) % 4)
            return text + b"\0" + block
        return text


    brush = {"brush": {"vertexcount": 8, "vertices": 0, "faces": [{"indicecount": 4, "indices": 96 + 8 * n, "material": 1} for n in range(6)]},
             "uuid": "b", "name": "box", "position": ["0x3f800000", 2, "0x0"], "collider": 1}
    seeds = {
        "empty.seed": scene({"scene": {"entities": []}}),
        "world.seed": scene({"scene": {"entities": [{"pointLight": {"range": [0.1, 9]}}, {"camera": {"fov": 70}},
                                                     {"spotlight": {"coneangles": [30, 10]}}, {"directionallight": {}},
                                                     {"terrain": {"size": [8, 8], "layers": [{"material": 1}]}},
                                                     {"kids": [{"kids": [{"name": "deep"}]}], "static": True}],
                                        "ambientlight": [0.1, 0.2, 0.3], "gravity": [0, -9.8, 0], "iblintensity": 1.0,
                                        "materials": [{"color": [1, 0, 0, 1]}],
                                        "meshes": [{"polygonVertices": 2, "vertices": [], "indices": []}]}}),
        "brush.seed": scene({"scene": {"entities": [brush], "materials": [{}],
                                       "colliders": [{"parts": [{"shape": "box", "size": [1, 1, 1]}]}]}}, cube + faces),
        "navmesh.seed": scene({"scene": {"entities": [], "navmeshes": [{"tilecount": [1, 1], "tileresolution": 8, "voxelsize": 0.25,
                                                                        "height": 10, "agentradius": 0.4, "agentheight": 1.8,
                                                                        "stepheight": 0.5, "maxslope": 45, "data": 0, "datasize": 8}]}},
                              struct.pack("<ii", 0, 0)),
        # Integer settings holding numbers no integer can: each must be refused, never converted.
        "huge-numbers.seed": scene({"scene": {"entities": [{"physicsmode": 1e52, "collisiontype": -1e52, "pickmode": 1e300,
                                                            "collider": 1e52, "brush": {"vertexcount": 1e52, "faces": [{"material": 1e52}]}}],
                                              "meshes": [{"polygonVertices": 1e52, "vertices": [], "indices": []}],
                                              "navmeshes": [{"tilecount": [1e52, 1], "tileresolution": 1e52, "data": 1e52, "datasize": -1e52}]}}),
    }
    for name, content in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(content)
