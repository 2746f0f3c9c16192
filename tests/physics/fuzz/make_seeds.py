# Seeds for the fuzz targets, made at test time. Collider files: JSON collider files with and without a data block,
# and files of the earlier binary layout.
import os, struct, sys

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)

# Navigation tile streams: the fuzz target itself (given as the seed input) builds a real tile and writes them;
# the streams in fuzz/navtile/ are inputs that once crashed, which the test runs beside them.
if sys.argv[2] == "navtile":
    import subprocess
    subprocess.run([sys.argv[3]], env=dict(os.environ, VORNEK_NAV_SEEDS=folder), check=True,
                   stdout=subprocess.DEVNULL)
    sys.exit(0)


def floats(*values):
    return struct.pack("<%df" % len(values), *values)


hull = floats(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1)
mesh = struct.pack("<i", 3) + floats(0, 0, 0, 1, 0, 0, 0, 0, 1) + struct.pack("<i", 4) + floats(0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0)
seeds = {
    "box.collider": b'{"collider": {"parts": [{"shape": "BOX", "size": [1, 2, 3], "offset": [0, 1, 0], "rotation": [0, 45, 0]}]}}',
    "round.collider": b'{"collider": {"parts": [{"shape": "SPHERE"}, {"shape": "CAPSULE", "size": [1, 3, 1]}, '
                      b'{"shape": "CYLINDER"}, {"shape": "CONE"}, {"shape": "CHAMFERCYLINDER"}]}}',
    "hull.collider": b'{"collider": {"tolerance": 0.01, "parts": [{"shape": "CONVEXHULL", "vertices": 5, "data": 0}]}}\0' + hull,
    "mesh.collider": b'{"collider": {"optimized": true, "parts": [{"shape": "MESH", "faces": 2, "data": 0}, '
                     b'{"shape": "CONVEXHULL", "vertices": 5, "data": 88}]}}\0' + mesh + hull,
    "empty.collider": b'{"collider": {}}',
    "binary.phy": b"PHY\0" + struct.pack("<ii", 2, 3)
                  + struct.pack("<i", 1) + floats(0, 1, 0, 0, 0, 0, 2, 2, 2)
                  + struct.pack("<ii", 5, 4) + floats(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1)
                  + struct.pack("<iii", 6, 3, 1) + floats(0, 0, 0, 1, 0, 0, 0, 0, 1) + struct.pack("<iii", 0, 1, 2),
}
for name, content in seeds.items():
    with open(os.path.join(folder, name), "wb") as out:
        out.write(content)
