# Seeds for the image fuzz targets, made at test time: the compiled shader modules of the tests (their folder is the
# third argument), small SVG documents of the kinds icons use, material files or shader family files.
import glob, os, shutil, sys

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
else:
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
