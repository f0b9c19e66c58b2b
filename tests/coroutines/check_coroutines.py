#!/usr/bin/env python3
"""Holds every coroutine of the project to two rules, read from the compiler's syntax tree.

1. An awaited task is named first and awaited by its name, never as a temporary:
       auto write = store->writeText(key, value);
       co_await write;
   GCC 12 destroys some temporaries of a co_await expression twice (a lambda with captures or a
   string built for a call inside the co_await); named tasks have no such temporaries.

2. co_return hands over a value of its own: a local variable, a constant or a value made on the
   spot, never a non-const reference to something that outlives the coroutine. QCoro 0.8 takes
   such a value with std::move through a forwarding reference, so the object referred to is left
   moved-from (an empty string, for every later reader).

Usage: check_coroutines.py BUILD_DIR SOURCE_DIR
The first run is on a file that breaks each rule, so that a check that finds nothing proves
something; then every project source that awaits or returns from a coroutine.
"""

import json
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

CLANG_QUERY = os.environ.get("CLANG_QUERY", "clang-query")

# What the library and the compiler make of a co_await by themselves is not the code's own.
MACHINERY = ('"await_transform", "operator co_await", "await_resume", "initial_suspend", '
             '"final_suspend"')


def call(name, *arguments):
    return f"{name}({', '.join(arguments)})"


# A temporary whose destructor runs, made by the code inside a co_await (not by the machinery).
MADE_BY_MACHINERY = call("has", call("callExpr", call("callee", call(
    "functionDecl", call("hasAnyName", MACHINERY)))))
OWN_TEMPORARY = call("cxxBindTemporaryExpr", call("unless", MADE_BY_MACHINERY)) + '.bind("hit")'
TEMPORARY_AWAITED = call("coawaitExpr", "isExpansionInMainFile()",
                         call("hasDescendant", OWN_TEMPORARY))

# The promise's return_value taking the operand as a non-const lvalue reference.
NON_CONST_REFERENCE = call("lValueReferenceType", call("unless", call("pointee", "isConstQualified()")))
RETURN_VALUE_BY_REFERENCE = call("cxxMemberCallExpr", call("callee", call(
    "cxxMethodDecl", 'hasName("return_value")',
    call("hasParameter", "0", call("parmVarDecl", call("hasType", NON_CONST_REFERENCE)))))) \
    + '.bind("hit")'
REFERENCE_RETURNED = call("coreturnStmt", "isExpansionInMainFile()",
                          call("hasDescendant", RETURN_VALUE_BY_REFERENCE))

QUERIES = {
    "temporary awaited (name the task first, then co_await the name)": TEMPORARY_AWAITED,
    "co_return of a non-const reference (it would be moved from: return a copy)":
        REFERENCE_RETURNED,
}

HIT = re.compile(r'^(?P<where>[^\s:]+:\d+:\d+): note: "hit" binds here$')
COROUTINE_WORD = re.compile(rb"\bco_(await|return)\b")


def violations(build_dir, files):
    """Answers (location, rule) for each place in `files` that breaks a rule."""
    found = []
    with tempfile.NamedTemporaryFile("w", suffix=".query", delete=False) as script:
        script.write("set output diag\nset bind-root false\n")
        script.write("".join(f"match {query}\n" for query in QUERIES.values()))

    def query(path):
        return path, subprocess.run([CLANG_QUERY, "-p", build_dir, "-f", script.name, path],
                                    capture_output=True, text=True)

    try:
        # Each file is parsed on its own, so they are read side by side.
        with ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
            results = list(pool.map(query, files))
    finally:
        os.unlink(script.name)
    for path, result in results:
        if result.returncode != 0 or "error:" in result.stdout + result.stderr:
            sys.exit(f"check_coroutines: clang-query could not read {path}:\n"
                     f"{result.stdout}{result.stderr}")
        # clang-query prints the matches of each query in the order the queries were given,
        # each block closed by its count.
        blocks = re.split(r"^\d+ match(?:es)?\.$", result.stdout, flags=re.M)
        for rule, block in zip(QUERIES, blocks):
            for line in block.splitlines():
                hit = HIT.match(line)
                if hit:
                    found.append((hit["where"], rule))
    return sorted(set(found))


def project_sources(build_dir, source_dir):
    with open(os.path.join(build_dir, "compile_commands.json")) as database:
        entries = json.load(database)
    sources = set()
    for entry in entries:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if not path.startswith(os.path.realpath(source_dir) + os.sep):
            continue  # generated in the build tree
        with open(path, "rb") as source:
            if COROUTINE_WORD.search(source.read()):
                sources.add(path)
    return sorted(sources)


def main():
    build_dir, source_dir = sys.argv[1:3]
    here = os.path.dirname(os.path.abspath(__file__))

    # The example borrows the compile flags of a project source that uses QCoro.
    fixture = os.path.join(here, "rule_breaker.cpp")
    sources = project_sources(build_dir, source_dir)
    if not sources:
        sys.exit("check_coroutines: no coroutine sources found in the compile database")
    expected = set()
    with open(fixture) as text:
        for number, line in enumerate(text, start=1):
            if "// breaks:" in line:
                expected.add(number)
    caught = {int(where.split(":")[-2]) for where, _ in violations(build_dir, [fixture])}
    if caught != expected:
        sys.exit(f"check_coroutines: on {fixture} the rules caught lines {sorted(caught)}, "
                 f"expected {sorted(expected)}")

    broken = violations(build_dir, sources)
    for where, rule in broken:
        print(f"{where}: {rule}")
    print(f"check_coroutines: {len(sources)} files, {len(broken)} places break the rules")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
