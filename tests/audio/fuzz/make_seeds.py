# Seeds for the audio fuzz targets, made at test time. Sounds: WAV files written by Python's wave module and Ogg
# Vorbis files the fuzz target (given as the seed input) encodes with libvorbis. Filters: filter files of the
# effect types the engine makes.
import math, os, struct, subprocess, sys, wave

folder, kind = sys.argv[1], sys.argv[2]
os.makedirs(folder, exist_ok=True)


def write_wave(name, channels, width, rate, frames):
    with wave.open(os.path.join(folder, name), "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(width)
        out.setframerate(rate)
        samples = []
        for i in range(frames):
            value = math.sin(i * 0.3)
            for _ in range(channels):
                samples.append(int(value * 100 + 128) if width == 1 else int(value * 30000))
        out.writeframes(bytes(samples) if width == 1 else struct.pack("<%dh" % len(samples), *samples))


if kind == "sound":
    write_wave("mono8.wav", 1, 1, 8000, 64)
    write_wave("stereo16.wav", 2, 2, 22050, 48)
    subprocess.run([sys.argv[3]], env=dict(os.environ, VORNEK_FUZZ_SEEDS=folder), check=True,
                   stdout=subprocess.DEVNULL)
elif kind == "filter":
    seeds = {
        "reverb.json": '{"audioFilter": {"type": 32768, "DecayTime": 2.5, "Density": 0.5, "ReflectionsPan": [1, 0, 0]}}',
        "echo.json": '{"audioFilter": {"type": 4, "Delay": 0.1, "Feedback": 0.3}}',
        "chorus.json": '{"audioFilter": {"type": 2, "Waveform": 1, "Phase": 90}}',
        "equalizer.json": '{"audioFilter": {"type": 12, "LowGain": 0.5}}',
    }
    for name, text in seeds.items():
        with open(os.path.join(folder, name), "w") as out:
            out.write(text)
