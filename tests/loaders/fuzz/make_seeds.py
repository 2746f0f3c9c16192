# Seeds for the loader fuzz targets, made at test time: small files of each format the loaders read.
import os, struct, sys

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
for name, content in seeds.items():
    with open(os.path.join(folder, name), "wb") as out:
        out.write(content if isinstance(content, bytes) else content.encode("utf-8"))
