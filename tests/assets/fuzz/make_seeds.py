# Seeds for the fuzz targets, made at test time: zip archives of every method the reader knows, GMF2 blocks,
# plug-in descriptions and "PACK" archives.
import base64, os, struct, sys, zipfile, zlib

folder = sys.argv[1]
kind = sys.argv[2]
os.makedirs(folder, exist_ok=True)

if kind == "image":
    from PIL import Image
    picture = Image.new("RGBA", (24, 16))
    for x in range(24):
        for y in range(16):
            picture.putpixel((x, y), (x * 10, y * 15, (x * y) % 256, 200))
    picture.save(os.path.join(folder, "rgba.png"))
    picture.convert("L").save(os.path.join(folder, "grey.png"))
    picture.convert("RGB").save(os.path.join(folder, "photo.jpg"), quality=80)
    picture.convert("RGB").save(os.path.join(folder, "progressive.jpg"), quality=60, progressive=True)
    picture.convert("CMYK").save(os.path.join(folder, "cmyk.jpg"), quality=70)
    picture.convert("P").save(os.path.join(folder, "palette.png"))
    picture.convert("I").convert("I;16").save(os.path.join(folder, "grey16.png"))
    # Once overflowed the progressive decoder's DC prediction (kept so every run decodes it again).
    with open(os.path.join(folder, "dc-overflow.jpg"), "wb") as out:
        out.write(bytes.fromhex("ffd8ffc20011080b00180003012200021101031101ffc4001600010101000000000000000000000000"
                                "000c0500ffda000c030100021001"))
elif kind == "zip":
    methods = {"store": zipfile.ZIP_STORED, "deflate": zipfile.ZIP_DEFLATED,
               "bzip2": zipfile.ZIP_BZIP2, "lzma": zipfile.ZIP_LZMA}
    for name, method in methods.items():
        with zipfile.ZipFile(os.path.join(folder, name + ".zip"), "w", compression=method) as archive:
            archive.writestr("dir/a.txt", b"alpha " * 40)
            archive.writestr("b.bin", bytes(range(256)))
            archive.writestr("empty.txt", b"")
    # An LZMA entry that libzip fails to open and leaks inside (suppressed by library name in lsan.supp).
    leaky = zlib.decompress(base64.b64decode(
        "eNoL8GZmsWdgYuBjyNwyMZbT6lOIDAMDwwcg5gTilMwi/US9kooSThZWhlgGhgYGBoPZXOkqfZ+W3QjkvP///9lHDAwBKEYU97Bq"
        "/gJqZWBkYGAFUkl6SZl5CO0MDEEBXC0/Z29qUFyZeU39gR1bVDxLb/AVll2W4aycB0NV7s3dURhpmLBw/s98z+JPJ1717JLq1sxU"
        "bPhn3Jy23i33zbzOLu7mDzZ8nX32b+Ofz5twU+a/0ZdNDywDN10SEd1ytHDXbbbHlbPm77Y4uIFhzWTuVWySzEIcotGzT3h8MNL7"
        "p7ug/cSHJQ8uBb5O7w2btMm35ejHNsP7WUnRhyp1b363Kd5VUsJ+w2ZlmJLKwrQfUS3xBumXvnl76tUrvL79Q4BvSkX5cfvs91vO"
        "Tn30Ld8lj+08d5PU6dtVH8J7Z/yfcMDu2UEhx9J3zBrTXgvPbjn1///MBPTAAflfmAECQOGbmltQUokavs3/f///f4ABpJORyZ4Z"
        "qHcO9riBgQZGBuSYgmr7/RdHfCC0OcNiB6rFHsOVDeg2JTAiuTnAm5UNJMwMhAuB9CywQwA8p74u"))
    with open(os.path.join(folder, "libzip-leak.zip"), "wb") as out:
        out.write(leaky)
elif kind == "gmf":
    def chunk(body):
        return struct.pack("<Q", len(body) + 8) + body

    def wide(text):
        return text.encode("utf-16-le") + b"\0\0"

    def block(metadata, textures, materials, meshes, nodes):
        head = b"GMF2" + struct.pack("<i", 200) + metadata + b"\0"
        offset = len(head) + 64
        table = b""
        for section in (textures, materials, meshes, nodes):
            table += struct.pack("<QQ", len(section), offset)
            offset += sum(len(record) for record in section)
        return head + table + b"".join(b"".join(section) for section in (textures, materials, meshes, nodes))

    texture = b"GTF2" + struct.pack("<10i", 202, 2, 2, 1, 37, 2, 1, 2, 1, 0) + \
        struct.pack("<3iiQ", 0, 0, 0, 16, 0) + struct.pack("<3iiQ", 0, 0, 0, 4, 0)
    material = chunk(wide("Stone") + struct.pack("<Q", 3) + b"abc")
    # position, colour, texture coordinates, normal, displacement, then tangent to the last field all zero
    vertex = struct.pack("<3f4f4f3ff", 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1) + bytes(116 - 60)
    mesh = chunk(struct.pack("<ii", 3, 1) + bytes(52) + struct.pack("<I", 3) + vertex * 3 +
                 struct.pack("<I3I", 3, 0, 1, 2) + struct.pack("<ii", 0, 0))
    def node(kind, parent, name, lods):
        body = struct.pack("<ii", kind, parent) + wide(name) + struct.pack("<i", 31)
        body += struct.pack("<3d3f4f3d", 1, 2, 3, 10, 20, 30, 0, 0, 0, 1, 1, 1, 1)
        body += struct.pack("<16d", *[1 if i % 5 == 0 else 0 for i in range(16)]) + struct.pack("<4f", 1, 1, 1, 1)
        body += struct.pack("<i", len(lods))
        for lod in lods:
            body += struct.pack("<i", len(lod)) + struct.pack("<%di" % len(lod), *lod)
        return chunk(body)
    with open(os.path.join(folder, "empty.gmf"), "wb") as out:
        out.write(block(b"null", [], [], [], []))
    with open(os.path.join(folder, "model.gmf"), "wb") as out:
        out.write(block(b'{"a": 1}', [texture], [material], [mesh], [node(1, 0, "Root", [[1]]), node(0, 1, "Pivot", [])]))

if kind == "plugininfo":
    seeds = {
        "model.json": '{"plugin": {"title": "ignored"}, "quillonPlugin": {"title": "Models", "author": "Tests", '
                      '"description": "models", "filter": "Test files|*.fbx", "threadSafe": false, '
                      '"loadModelExtensions": [{"extension": "fbx,3ds"}, "obj"], "saveModelExtensions": ["tmdl"], '
                      '"saveTextureExtensions": [{"extension": "png", "mipmaps": false, "formats": [37]}]}}',
        "plain.json": '{"plugin": {"title": "Other", "threadSafe": true}}',
    }
    for name, text in seeds.items():
        with open(os.path.join(folder, name), "w") as out:
            out.write(text)

if kind == "pack":
    def pack(entries):
        data = b"".join(content for _, content in entries)
        directory = b""
        offset = 12
        for name, content in entries:
            directory += name.encode().ljust(56, b"\0") + struct.pack("<II", offset, len(content))
            offset += len(content)
        return b"PACK" + struct.pack("<II", 12 + len(data), len(directory)) + data + directory
    for name, entries in {
        "maps.pak": [("maps/start.bsp", b"start bytes"), ("progs.dat", b"pr"), ("sound/a/b.wav", b"")],
        "empty.pak": [],
    }.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(pack(entries))

if kind == "image":
    # 16-bit pictures stored in Adam7 order, which the texture loader rewrites without interlacing before decoding:
    # grey with alpha and RGBA, one with a gAMA chunk.
    def png_chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    def adam7_png(width, height, colour, channels, gamma):
        passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
        raw = b""
        for x0, y0, dx, dy in passes:
            columns = range(x0, width, dx)
            if not columns:
                continue
            for y in range(y0, height, dy):
                raw += b"\0" + b"".join(struct.pack(">H", (x * 4099 + y * 257 + c * 13001) % 65536)
                                        for x in columns for c in range(channels))
        header = struct.pack(">IIBBBBB", width, height, 16, colour, 0, 0, 1)
        extra = png_chunk(b"gAMA", struct.pack(">I", 100000)) if gamma else b""
        return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + extra +
                png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b""))
    with open(os.path.join(folder, "interlaced-grey-alpha16.png"), "wb") as out:
        out.write(adam7_png(7, 5, 4, 2, False))
    with open(os.path.join(folder, "interlaced-rgba16-gamma.png"), "wb") as out:
        out.write(adam7_png(9, 6, 6, 4, True))
