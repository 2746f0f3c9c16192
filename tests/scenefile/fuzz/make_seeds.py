# Seeds for the scene-file fuzz targets, made at test time. "legacy": the earlier binary scene files of the
# importer's tests, which the fuzz target itself writes (its path is the third argument).
import os, subprocess, sys

folder = sys.argv[1]
kind = sys.argv[2]
os.makedirs(folder, exist_ok=True)

if kind == "legacy":
    subprocess.run([sys.argv[3]], env=dict(os.environ, VORNEK_LEGACY_SEEDS=folder), check=True)
