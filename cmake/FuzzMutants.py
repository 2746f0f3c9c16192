# Writes <count> variants of the inputs in the given folders (seeds and kept inputs) into <output>, the same ones for
# the same inputs, count and seed: each variant is one input changed by one to four edits of the kinds a fuzzer
# makes (bits flipped, bytes set to edge values, bytes inserted, removed, repeated or cut off, a number in a text
# replaced by an edge value, a piece of another input spliced in). The fuzz tests run exactly these, so a commit
# always gives the same result; coverage-guided mutation, which depends on what the target's threads happened to
# reach, is for the long runs.
# Arguments: <output> <count> <seed> <input folder>...
import os, random, re, sys

output, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
inputs = []
for folder in sys.argv[4:]:
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                with open(path, "rb") as source:
                    inputs.append(source.read())
os.makedirs(output, exist_ok=True)
if not inputs:
    inputs = [b""]

EDGE_BYTES = [0x00, 0x01, 0x7F, 0x80, 0xFF, 0x20, 0x22, 0x5B, 0x7B, 0x30]
EDGE_NUMBERS = [b"0", b"-1", b"1", b"3.0", b"-0", b"1e309", b"2147483647", b"2147483648", b"4294967296",
                b"-2147483649", b"18446744073709551616", b"0.5", b"NaN", b"1e-320"]
NUMBER = re.compile(rb"-?\d+(\.\d+)?([eE][-+]?\d+)?")


def edit(data, rng):
    kind = rng.randrange(8)
    at = rng.randrange(len(data) + 1)
    if kind == 0 and data:
        at = min(at, len(data) - 1)
        return data[:at] + bytes([data[at] ^ (1 << rng.randrange(8))]) + data[at + 1:]
    if kind == 1 and data:
        at = min(at, len(data) - 1)
        return data[:at] + bytes([rng.choice(EDGE_BYTES)]) + data[at + 1:]
    if kind == 2:
        return data[:at] + bytes(rng.randrange(256) for _ in range(rng.randrange(1, 9))) + data[at:]
    if kind == 3 and data:
        return data[:at] + data[at + rng.randrange(1, 17):]
    if kind == 4 and data:
        piece = data[at:at + rng.randrange(1, 65)]
        return data[:at] + piece * rng.randrange(2, 5) + data[at:]
    if kind == 5:
        return data[:at]
    if kind == 6:
        numbers = list(NUMBER.finditer(data))
        if numbers:
            number = rng.choice(numbers)
            return data[:number.start()] + rng.choice(EDGE_NUMBERS) + data[number.end():]
    other = rng.choice(inputs)
    start = rng.randrange(len(other) + 1)
    return data[:at] + other[start:start + rng.randrange(1, 257)] + data[at:]


rng = random.Random(seed)
for index in range(count):
    data = rng.choice(inputs)
    for _ in range(rng.randrange(1, 5)):
        data = edit(data, rng)
    with open(os.path.join(output, "variant-%05d" % index), "wb") as out:
        out.write(data)
