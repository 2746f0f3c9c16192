# Seeds for the JSON fuzz target, made at test time: the shapes of the engine's JSON files.
import os, sys

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
seeds = {
    "material.json": '{"material": {"color": [1, 0.5, 0.25, 1], "texture0": "./a.png", "extras": "{\\"k\\": [1]}"}}',
    "family.json": '{"shaderfamily": {"root": "./PBR.fam", "static": {"float": {"opaque": {"default": '
                   '{"base": {"vertex": "a.vert.spv", "fragment": "a.frag.spv"}}}}}}}',
    "table.json": '[1, -2.5e10, true, null, "text \\u00e9 \\ud83d\\ude00", {"": {}}, []]',
    "deep.json": "[" * 999 + "]" * 999,
}
for name, text in seeds.items():
    with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
        out.write(text)
