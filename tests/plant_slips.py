#!/usr/bin/env python3
"""Plants each slip of the table in a copy of main.cpp, builds that copy as
the program is built, and runs against it the tests that name the slip's
promise: a row holds only if one of them fails.

Run by `cmake --build build --target slips`, or as
`tests/plant_slips.py build/tests/slips/slips.json [LINE...]` to run only the
rows on the lines given.

Mutation testers (mull, for one) make mutants of their own from a set of
operators.  None plants a given list of faults and picks the tests for each
by the promise it breaks, which is what shows here that the tests naming a
promise still hold it.
"""

import argparse
import concurrent.futures
import fnmatch
import json
import os
import pathlib
import queue
import re
import subprocess
import sys

PROMISE_LINE = re.compile(r"^\s*// promise: ([a-z0-9-]+)$")
PAGE_PROMISE_LINE = re.compile(r'^\.\\" promise: ([a-z0-9-]+)$')
PLAIN_TEST = re.compile(r"^\s*TEST(?:_F)?\((\w+),\s*(\w+)\)")
PARAMETERISED_TEST = re.compile(r"^\s*TEST_P\((\w+),\s*(\w+)\)")
INSTANTIATION = re.compile(r"INSTANTIATE_TEST_SUITE_P\(\s*(\w+),\s*(\w+),")
STRING_LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')

# A row's tests may each wait out the harness's bound of 10 s, but the
# first that fails ends the row.
ROW_TIMEOUT_S = 600


class Problem(Exception):
    pass


def unescape(text):
    """The table's text: \\n a line end, \\t a tab, \\\\ a backslash."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            following = text[i + 1 : i + 2]
            if following not in ("n", "t", "\\"):
                raise Problem(f"a backslash before {following or 'the end'!r}")
            out.append({"n": "\n", "t": "\t", "\\": "\\"}[following])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


class Row:
    def __init__(self, line, fields):
        self.line = line
        self.promise = fields[0]
        self.description = fields[1]
        self.changes = [(unescape(fields[i]), unescape(fields[i + 1]))
                        for i in range(2, len(fields), 2)]

    def name(self):
        return f"slips.tsv:{self.line} ({self.description})"

    def plant(self, source):
        """main.cpp with the slip in it."""
        places = []
        for old, new in self.changes:
            start = source.find(old)
            if start < 0:
                raise Problem(f"the text to replace {old!r} is not in main.cpp")
            if source.find(old, start + 1) >= 0:
                raise Problem(f"the text to replace {old!r} is more than once in main.cpp")
            places.append((start, start + len(old), new))
        places.sort()
        for (_, end, _), (start, _, _) in zip(places, places[1:]):
            if start < end:
                raise Problem("two of its texts to replace overlap")
        for start, end, new in reversed(places):
            source = source[:start] + new + source[end:]
        return source


def read_table(path):
    rows = []
    problems = []
    for number, text in enumerate(path.read_text().split("\n"), 1):
        if text == "" or text.startswith("#"):
            continue
        fields = text.split("\t")
        if len(fields) < 4 or len(fields) % 2 != 0:
            problems.append(f"slips.tsv:{number}: not a promise, a description and pairs "
                            "of a text to replace and what replaces it")
            continue
        try:
            rows.append(Row(number, fields))
        except Problem as problem:
            problems.append(f"slips.tsv:{number} ({fields[1]}): {problem}")
    return rows, problems


def page_promises(page):
    return {m.group(1) for line in page.read_text().split("\n")
            if (m := PAGE_PROMISE_LINE.match(line))}


def listed_tests(test_program):
    """Every test's full name, as --gtest_filter takes it."""
    listing = subprocess.run([test_program, "--gtest_list_tests"], check=True,
                             capture_output=True, text=True).stdout
    names = []
    suite = ""
    for line in listing.split("\n"):
        if line.startswith("  "):
            names.append(suite + line.split("#")[0].strip())
        elif line.strip():
            suite = line.strip()
    return names


def selections(test_file):
    """(promise, pattern of test names, where) for each `// promise:` line:
    above a TEST or TEST_F, that test; above a TEST_P, all its instances;
    above a table row, that row's instances."""
    lines = test_file.read_text().split("\n")
    found = []
    instantiation = None
    pending = []
    for index, line in enumerate(lines):
        if "INSTANTIATE_TEST_SUITE_P(" in line:
            m = INSTANTIATION.search(" ".join(lines[index:index + 3]))
            instantiation = m.groups() if m else None
        m = PROMISE_LINE.match(line)
        if m:
            pending.append((m.group(1), index + 1))
            continue
        if not pending or line.lstrip().startswith("//"):
            continue
        if not line.strip():
            pattern = None
        elif m := PLAIN_TEST.match(line):
            pattern = f"{m.group(1)}.{m.group(2)}"
        elif m := PARAMETERISED_TEST.match(line):
            pattern = f"*/{m.group(1)}.{m.group(2)}/*"
        else:
            m = STRING_LITERAL.search(" ".join(lines[index:index + 2]))
            pattern = (f"{instantiation[0]}/{instantiation[1]}.*/{m.group(1)}"
                       if m and instantiation else None)
        found += [(promise, pattern, f"{test_file.name}:{number}")
                  for promise, number in pending]
        pending = []
    found += [(promise, None, f"{test_file.name}:{number}") for promise, number in pending]
    return found


def tests_by_promise(test_dir, names):
    chosen = {}
    problems = []
    for test_file in sorted([*test_dir.glob("*.cpp"), *test_dir.glob("*.hpp")]):
        for promise, pattern, where in selections(test_file):
            matched = [n for n in names if pattern and fnmatch.fnmatchcase(n, pattern)]
            if not matched:
                problems.append(f"{where}: the line for {promise} selects no test that "
                                "--gtest_list_tests lists")
            chosen.setdefault(promise, [])
            chosen[promise] += [n for n in matched if n not in chosen[promise]]
    return chosen, problems


def run_tests(test_program, tests, program, result_file, fail_fast):
    """Runs the tests against the program given, stopping at the first
    failure if fail_fast, which skips the rest.  Returns the names of those
    that failed and were skipped."""
    result_file.unlink(missing_ok=True)
    completed = subprocess.run(
        [test_program, "--gtest_filter=" + ":".join(tests),
         "--gtest_fail_fast" if fail_fast else "--gtest_fail_fast=0",
         "--gtest_output=json:" + str(result_file)],
        # A test that --gtest_fail_fast skips is no skip to show in the
        # build's own skip log.
        env={**os.environ, "LONGDATE": str(program),
             "LONGDATE_SKIP_LOG": str(result_file.with_suffix(".skipped"))},
        capture_output=True, text=True,
        timeout=ROW_TIMEOUT_S)
    if not result_file.exists():
        raise Problem(f"the tests ended with status {completed.returncode} and no "
                      f"results: {completed.stdout[-2000:]}{completed.stderr[-2000:]}")
    failed, skipped = [], []
    for suite in json.loads(result_file.read_text())["testsuites"]:
        for test in suite["testsuite"]:
            name = f"{suite['name']}.{test['name']}"
            if test.get("failures"):
                failed.append(name)
            elif test.get("result") == "SKIPPED":
                skipped.append(name)
    if completed.returncode != 0 and not failed:
        raise Problem(f"the tests ended with status {completed.returncode}, none failing: "
                      f"{completed.stdout[-2000:]}{completed.stderr[-2000:]}")
    return failed, skipped


def build_environment():
    """This runner's environment less make's own, which a make run by
    `cmake --build` hands to its children and which would tie each slip's
    build to that make's job server."""
    return {k: v for k, v in os.environ.items()
            if k not in ("MAKEFLAGS", "MAKELEVEL", "MFLAGS")}


def try_row(row, planted, args, tests, slots):
    """The test that caught the row's slip, planted in main.cpp as given.
    Raises Problem otherwise."""
    slot = slots.get()
    try:
        slot_dir = args.slot_dir / str(slot)
        slot_dir.mkdir(parents=True, exist_ok=True)
        (slot_dir / "main.cpp").write_text(planted)
        built = subprocess.run(
            ["cmake", "--build", str(args.build_dir), "--target", f"longdate_slip_{slot}"],
            env=build_environment(), capture_output=True, text=True)
        if built.returncode != 0:
            errors = [line for line in (built.stdout + built.stderr).split("\n")
                      if "error" in line and not line.startswith(("make", "gmake"))]
            raise Problem("the slip does not build: " + "\n".join(errors[:10]))
        failed, skipped = run_tests(args.test_program, tests, slot_dir / "longdate",
                                    slot_dir / "results.json", fail_fast=True)
        if failed:
            return failed[0]
        if skipped:
            raise Problem(f"skipped: {', '.join(skipped)}")
        raise Problem(f"all {len(tests)} tests that name {row.promise} pass against it")
    finally:
        slots.put(slot)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("config", type=pathlib.Path,
                        help="tests/slips/slips.json in the build directory, which CMake writes")
    parser.add_argument("rows", nargs="*", type=int, help="line numbers of the rows to run")
    given = parser.parse_args()
    args = argparse.Namespace(rows=given.rows, **json.loads(given.config.read_text()))
    for key in ("table", "source", "page", "tests", "program", "build_dir", "slot_dir"):
        setattr(args, key, pathlib.Path(getattr(args, key)))

    source = args.source.read_text()
    rows, problems = read_table(args.table)
    made = page_promises(args.page)
    chosen, selection_problems = tests_by_promise(args.tests, listed_tests(args.test_program))
    problems += selection_problems
    problems += [f"the promise {p} of the manual page has no row" for p in sorted(made)
                 if p not in {row.promise for row in rows}]
    planted = {}
    for row in rows:
        try:
            planted[row.line] = row.plant(source)
        except Problem as problem:
            problems.append(f"{row.name()}: {problem}")
        if row.promise not in made:
            problems.append(f"{row.name()}: {row.promise} is not a promise of the manual page")
        elif not chosen.get(row.promise):
            problems.append(f"{row.name()}: no test names {row.promise}")
    if args.rows:
        problems += [f"slips.tsv:{line} holds no row" for line in args.rows
                     if line not in {row.line for row in rows}]
        rows = [row for row in rows if row.line in args.rows]

    # The tests must hold against the program itself, or a slip proves nothing.
    wanted = sorted({test for row in rows for test in chosen.get(row.promise, [])})
    args.slot_dir.mkdir(parents=True, exist_ok=True)
    if wanted:
        failed, skipped = run_tests(args.test_program, wanted, args.program,
                                    args.slot_dir / "program-results.json", fail_fast=False)
        problems += [f"{test} fails against longdate itself" for test in failed]
        problems += [f"{test} is skipped" for test in skipped]
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1

    slots = queue.Queue()
    for slot in range(1, args.slots + 1):
        slots.put(slot)
    caught = 0
    with concurrent.futures.ThreadPoolExecutor(args.slots) as pool:
        futures = [(row, pool.submit(try_row, row, planted[row.line], args, chosen[row.promise],
                                     slots))
                   for row in rows]
        for row, future in futures:
            try:
                print(f"caught  {row.name()}: {future.result()}", flush=True)
                caught += 1
            except (Problem, subprocess.TimeoutExpired) as problem:
                problems.append(f"{row.name()}: {problem}")
                print(f"FAILED  {row.name()}: {problem}", flush=True)
    if problems:
        print("\n".join(problems), file=sys.stderr)
        print(f"{len(problems)} of the {len(rows)} rows failed, as listed above", file=sys.stderr)
        return 1
    print(f"each of the {caught} slips was caught by a test that names its promise")
    return 0


if __name__ == "__main__":
    sys.exit(main())
