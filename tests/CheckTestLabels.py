"""Checks the labels, environment and time limits ctest gives the tests, and that the label selections the README
documents pick the right tests. Run by ctest as TestLabels: CheckTestLabels.py <ctest> <build folder>.
Whether a test uses a device or a window is learnt from the test itself: each is told the kind its labels give it,
and fails when it opens more (tests/support/DeviceUse.cpp)."""
import json
import re
import subprocess
import sys

ctest, build = sys.argv[1], sys.argv[2]
failures = []


def ctest_output(*args):
    return subprocess.run([ctest, *args], cwd=build, check=True, capture_output=True, text=True).stdout


def selected(*args):
    return set(re.findall(r"^\s*Test\s+#\d+: (.+?)\s*$", ctest_output("-N", *args), re.M))


def expected_kind_labels(name):
    suite = name.split(".")[0].split("/")[-1]
    if suite.endswith("Display"):
        return {"display", "gpu"}
    if suite.endswith("Gpu"):
        return {"gpu"}
    if suite.endswith("Slow"):
        return {"slow"}
    return set()


tests = json.loads(ctest_output("--show-only=json-v1"))["tests"]
google_tests = {}
for test in tests:
    program = test.get("command", [""])[0].rsplit("/", 1)[-1]
    if not program.endswith("_tests") or len(test["command"]) > 1 and test["command"][1].startswith("--gtest_shuffle"):
        continue
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    labels = set(properties.get("LABELS", []))
    google_tests[test["name"]] = labels
    subsystem = program[: -len("_tests")]
    wanted = {subsystem} | expected_kind_labels(test["name"])
    if labels != wanted:
        failures.append(f"{test['name']}: labels {sorted(labels)}, expected {sorted(wanted)}")
    environment = properties.get("ENVIRONMENT", [])
    # The kind a test is told, which it is held to when it opens a device or a window (tests/support/DeviceUse.cpp).
    kind = "display" if "display" in wanted else "gpu" if "gpu" in wanted else "plain"
    if f"VORNEK_TEST_KIND={kind}" not in environment:
        failures.append(f"{test['name']}: not told its kind {kind} (environment {environment})")
    for variable in ("VK_DRIVER_FILES=", "VK_ICD_FILENAMES="):
        if not any(entry.startswith(variable) for entry in environment):
            failures.append(f"{test['name']}: no {variable} in its environment {environment}")
    if not properties.get("TIMEOUT"):
        failures.append(f"{test['name']}: no time limit")

kinds = {kind: {n for n, labels in google_tests.items() if kind in labels} for kind in ("display", "gpu", "slow")}
for kind in ("display", "gpu"):
    if not kinds[kind]:
        failures.append(f"no test is labelled {kind}")

display = selected("-L", "display")
if display & set(google_tests) != kinds["display"]:
    failures.append(f"-L display selects {sorted(display)[:5]}..., not the Display suites")
quick = selected("-LE", "gpu|display|slow")
leaked = {n for n in quick if expected_kind_labels(n) or n.endswith(".WholeShuffled") or n.startswith("Fuzz.")}
if leaked:
    failures.append(f'-LE "gpu|display|slow" still selects {sorted(leaked)[:5]}')
if not quick & set(google_tests):
    failures.append('-LE "gpu|display|slow" selects no test at all')
whole = selected("-L", "whole")
programs = {t["command"][0] for t in tests if t.get("command", [""])[0].endswith("_tests")}
if len(whole) != len(programs):
    failures.append(f"-L whole selects {len(whole)} tests for {len(programs)} test programs")

print("\n".join(failures) if failures else f"{len(google_tests)} tests checked")
sys.exit(1 if failures else 0)
