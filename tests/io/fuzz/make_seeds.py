# Seeds for the io fuzz targets, made at test time: KeyValues files as Steam writes them.
import os, sys

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
seeds = {
    "libraryfolders.vdf": '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"/home/u/.local/share/Steam"\n'
                          '\t\t"apps"\n\t\t{\n\t\t\t"228980"\t\t"0"\n\t\t}\n\t}\n}\n',
    "appmanifest_70.acf": '"AppState"\n{\n\t"appid"\t\t"70"\n\t"installdir"\t\t"Half \\"Life\\""\n'
                          '\t"UserConfig"\n\t{\n\t\t"language"\t\t"english" [$LINUX]\n\t}\n}\n// end\n',
    "bare.vdf": 'root { key value nested { a b } }',
}
for name, text in seeds.items():
    with open(os.path.join(folder, name), "w") as out:
        out.write(text)
