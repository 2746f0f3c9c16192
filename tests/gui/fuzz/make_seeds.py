# Seeds for the interface fuzz targets, made at test time: colour-scheme files.
import os, sys

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
seeds = {
    "dark.json": '{"colorScheme": {"background": "#202020", "foreground": "#E0E0E0FF", "selection": "3060A0"}}',
    "bad.json": '{"colorScheme": {"background": "#2020", "border": 7, "selectedText": "#GG0000", "menuBorder": "#12345678"}}',
}
for name, text in seeds.items():
    with open(os.path.join(folder, name), "w") as out:
        out.write(text)
