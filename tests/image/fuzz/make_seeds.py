# Seeds for the image fuzz targets, made at test time: the compiled shader modules of the tests (their folder is the
# third argument), small SVG documents of the kinds icons use, material files, shader family files, post-effect
# files, texture side files, fonts (a Debian font and pieces of it) or texture records as plug-ins hand them over.
import glob, os, shutil, struct, sys

folder = sys.argv[1]
kind = sys.argv[2]
os.makedirs(folder, exist_ok=True)

seeds = {}
if kind == "spirv":
    stages = {"vert": 0, "tesc": 1, "tese": 2, "geom": 3, "frag": 4, "comp": 5}
    for module in glob.glob(os.path.join(sys.argv[3], "*.spv")):
        stage = stages.get(os.path.basename(module).split(".")[-2], -1)
        with open(module, "rb") as source, open(os.path.join(folder, os.path.basename(module)), "wb") as out:
            out.write(bytes([stage + 1]) + source.read())
elif kind == "material":
    seeds = {
        "empty.mat": '{"material": {}}',
        "full.mat": '{"material": {"color": [1, 0.5, 0.25, 1], "emission": [0.1, 0.2, 0.3], "metallic": 0.5, '
                    '"roughness": 0.25, "transparent": true, "alphamask": true, "tessellation": true, '
                    '"backfaceculling": false, "shadow": false, "displacement": [0.1, -0.05], '
                    '"shaderfamily": "./Shaders/Root.fam", "extras": "{\\"k\\": [1, {\\"n\\": null}]}"}}',
        "textures.mat": '{"material": {"texture0": "./Textures/NotAnImage.png", "texture1": "missing.dds", '
                        '"textures": [{"file": "Textures/NotAnImage.png", "slot": "NORMAL"}, '
                        '{"path": "x.png", "slot": 4, "scale": 2}], "baseTexture": {"file": "a.png"}, '
                        '"displacementTexture": {"path": "d.png", "scale": 0.5}, "shaderFamily": "PBR"}}',
        "extras-object.mat": '{"material": {"extras": {"list": [1, 2, {"deep": [[["x"]]]}]}, "color": [1, 1]}}',
        "deep-extras.mat": '{"material": {"extras": ' + "[" * 999 + "]" * 999 + '}}',
    }
elif kind == "family":
    base = '"base": {"vertex": "Shaders/Base.vert.spv", "fragment": "Shaders/Base.frag.spv", ' \
           '"animation": "Shaders/Base.vert.spv", "transparency": "Shaders/Base.frag.spv"}'
    seeds = {
        "one.fam": '{"shaderfamily": {"static": {"float": {"opaque": {"default": {' + base + '}}}}}}',
        "passes.fam": '{"shaderfamily": {"dynamic": {"float": {"mask": {"quads": {' + base + ', '
                      '"depthPass": {"vertex": "Shaders/Base.vert.spv", "animation": "Shaders/Base.frag.spv"}, '
                      '"shadow": {"vertex": "Shaders/Base.comp.spv"}, '
                      '"transparency": {"compute": "Shaders/Base.comp.spv"}}}}}}}',
        "root.fam": '{"shaderfamily": {"root": "./Root.fam", "static": {"float": {"opaque": {"triangles": {}}}}}}',
        "cycle.fam": '{"shaderfamily": {"root": "./Fuzz.fam"}}',
        "deep.fam": '{"shaderfamily": {"extra": ' + "[" * 999 + "]" * 999 + '}}',
    }
elif kind == "posteffect":
    blur = '{"shader": {"float32": {"fragment": "Shaders/Blur.frag.spv", "fragmentMS": "Shaders/Blur.frag.spv"}}'
    seeds = {
        "blur.json": '{"posteffect": {"parameters": [{"value": 0.5}, {"value": 3}], "textures": [{"size": [0.5, 0.5], '
                     '"miplevels": 2, "format": 97}], "deferIndirectLighting": true, "subpasses": [' + blur +
                     ', "samplers": ["DEPTH", 0, "COLOR"], "colorattachments": [0], "mipLevel": 1}]}}',
        "two.json": '{"posteffect": {"subpasses": [' + blur + '}, {"shader": {}, "samplers": ["NORMAL"]}]}}',
    }
elif kind == "sidefile":
    seeds = {
        "clamp.meta": '{"metaInfo": {"texture": {"clamp": [true, false, true], "filter": 0}}}',
        "filter.meta": '{"metaInfo": {"texture": {"filter": 1.75}}}',
    }
elif kind == "font":
    font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf"
    with open(font, "rb") as source:
        whole = source.read()
    for name, data in {"whole.ttf": whole, "head.ttf": whole[:4096]}.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
elif kind == "plugintexture":
    def record(width, height, vk_format, levels, faces=1, kind=2, block=4):
        out = b"GTF2" + struct.pack("<10i", 202, width, height, 1, vk_format, len(levels), faces, kind, 1, 0)
        for size in levels:
            out += struct.pack("<4iQ", 0, 0, 0, size, 1) * faces
        return out
    for name, data in {
        "rgba.gtf": record(4, 4, 37, [64, 16, 4]),
        "cube.gtf": record(2, 2, 37, [16, 4], faces=6, kind=4),
        "bc1.gtf": record(8, 8, 131, [32, 8, 8, 8]),
    }.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
elif kind == "svg":
    seeds = {
        "shapes.svg": '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24"><rect width="24" height="12" '
                      'fill="#f00"/><circle cx="12" cy="18" r="6" fill="blue" opacity="0.5"/></svg>',
        "viewbox.svg": '<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 8">'
                       '<path d="M0 0 L16 8 Q 8 0 0 8 Z" stroke="#000" stroke-width="0.5"/></svg>',
        "gradient.svg": '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32"><defs><linearGradient '
                        'id="g"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#08f"/>'
                        '</linearGradient></defs><g transform="rotate(30 16 16)"><rect x="4" y="4" width="24" '
                        'height="24" rx="4" fill="url(#g)"/></g><text x="2" y="30" font-size="8">Ab</text></svg>',
    }
for name, text in seeds.items():
    with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
        out.write(text)
