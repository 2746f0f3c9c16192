# Runs the fuzz tests ctest listed (<folder>/tests.json, its --show-only=json-v1 form) four at a time, each with the
# environment ctest gives it and VORNEK_FUZZ_SECONDS as this process has it, its output to <folder>/<test>.log, and
# prints per test its status, the inputs run, the coverage reached and the inputs it kept as findings. Exits 1 when
# any run failed. Used by scripts/fuzz.sh.
import concurrent.futures, json, os, re, subprocess, sys

folder = sys.argv[1]
with open(os.path.join(folder, "tests.json")) as listing:
    tests = json.load(listing)["tests"]


def property(test, name, default):
    return next((entry["value"] for entry in test.get("properties", []) if entry["name"] == name), default)


def environment(test):
    variables = dict(os.environ)
    for pair in property(test, "ENVIRONMENT", []):
        name, _, value = pair.partition("=")
        variables[name] = value
    return variables


def run(test):
    name = test["name"]
    log = os.path.join(folder, name + ".log")
    with open(log, "wb") as out:
        status = subprocess.run(test["command"], env=environment(test), stdout=out, stderr=subprocess.STDOUT,
                                cwd=property(test, "WORKING_DIRECTORY", None)).returncode
    with open(log, "rb") as out:
        text = out.read().decode("utf-8", "replace")
    # The final statistics, or (for a run that ended on a finding) the last status line.
    runs = re.findall(r"stat::number_of_executed_units: (\d+)", text) or re.findall(r"^#(\d+)\s", text, re.M)
    coverage = re.findall(r"#\d+\s+\w+\s+cov: (\d+) ft: (\d+)", text)
    # The command is the test's cmake/FuzzTest.sh line: its fifth word is the corpus folder.
    found = os.path.join(test["command"][4] + ".found")
    findings = sorted(f for f in os.listdir(found) if re.match(r"(crash|leak|timeout|oom|slow-unit)-", f)) \
        if os.path.isdir(found) else []
    return name, status, runs[-1] if runs else "?", coverage[-1] if coverage else ("?", "?"), findings


failed = False
with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
    for name, status, runs, (edges, features), findings in pool.map(run, tests):
        failed = failed or status != 0
        print(f"{name}: {'passed' if status == 0 else 'FAILED'}, {runs} inputs, coverage {edges} edges "
              f"{features} features, findings: {', '.join(findings) or 'none'}", flush=True)
sys.exit(1 if failed else 0)
