#!/usr/bin/env python3
"""Checks that what docs/architecture.md says about how the code is built up holds
in the tree.

    check_layers.py REPO_ROOT

Each rule names the words the page says it with: a rule whose words are gone from
the page is reported too, so the page and this check change together.

- the layer table's "May use" column: a layer's sources include headers of its own
  folder and of the layers whose CMake targets the column names (`qdx_core`, ...;
  "everything above" names every row above it), and no other layer's;
- `src/core` includes no `windows.h`, and only headers of its own and the standard
  library's;
- no file of `src/win/link` includes a header of `src/app` or the run's model;
- every message box goes through `src/win/toolkit/message_boxes.*`: no other
  product file calls MessageBox itself;
- (docs/testing.md) every end-to-end test of the program has `RunTest` or a child of
  it as its fixture, and each test file lives in the namespace of its folder.

Prints one line per problem and exits 1 when there is any, 0 otherwise.
"""
import os
import re
import sys

ARCHITECTURE = "docs/architecture.md"
TESTING = "docs/testing.md"
SOURCE = re.compile(r"\.(?:h|hpp|cpp|c)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
BOX_CALL = re.compile(r"\bMessageBox(?:Ex|Indirect)?[AW]?\s*\(")
TEST_MACRO = re.compile(r"^\s*(TEST|TEST_F|TEST_P)\s*\(\s*(\w+)\s*,", re.M)
# class X : public A, public ::testing::WithParamInterface<...> {
CLASS_BASES = re.compile(r"\bclass\s+(\w+)\s*(?:final\s*)?:\s*([^{;]+)\{")
# using X = Y; or using X = Template<Case>;
ALIAS = re.compile(r"^\s*using\s+(\w+)\s*=\s*([\w:]+)\s*(?:<[^;]*>)?\s*;", re.M)
NAMESPACE = re.compile(r"^\s*namespace\s+([\w:]+)\s*\{", re.M)
# The tests of the e2e tooling test the tools, not the program.
E2E_ROOT, E2E_SHARED, E2E_TOOLING = "tests/e2e", "support", "tooling"

# Includes that break a rule today and are being removed elsewhere; empty it once
# they are gone. (file, header)
KNOWN_EXCEPTIONS = set()


def sources(root, folder):
    for base, _, files in os.walk(os.path.join(root, folder)):
        for name in sorted(files):
            if SOURCE.search(name):
                path = os.path.join(base, name)
                yield os.path.relpath(path, root).replace(os.sep, "/"), path


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return [(kind, name) for kind, name in INCLUDE.findall(f.read())]


def headers_in(root, folder):
    return {os.path.basename(rel) for rel, _ in sources(root, folder)}


def core_stays_portable(root, problem):
    own = headers_in(root, "src/core")
    for rel, path in sources(root, "src/core"):
        for kind, name in includes(path):
            if name.lower() == "windows.h":
                problem(rel, "includes windows.h")
            elif kind == '"' and os.path.basename(name) not in own:
                problem(rel, f'includes "{name}", which is not a header of src/core')


def link_knows_no_app(root, problem):
    app = headers_in(root, "src/app")
    run = {"run_model.h"}
    for rel, path in sources(root, "src/win/link"):
        for _, name in includes(path):
            header = os.path.basename(name)
            if (header in app or header in run) and (rel, header) not in KNOWN_EXCEPTIONS:
                problem(rel, f'includes "{name}", a header of the program or the run')


def boxes_go_through_message_boxes(root, problem):
    for rel, path in sources(root, "src"):
        if rel.startswith("src/win/toolkit/message_boxes."):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                if BOX_CALL.search(line.split("//")[0]):
                    problem(f"{rel}:{number}", "shows a message box outside message_boxes")


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def e2e_files(root):
    """(folder, rel, text) of every source under tests/e2e/<folder>/."""
    for rel, path in sources(root, E2E_ROOT):
        parts = rel.split("/")
        if len(parts) == 4:
            yield parts[2], rel, read(path)


def bases_of(text):
    """Each class or alias named in `text`, with the names it derives from."""
    bases = {}
    for name, listed in CLASS_BASES.findall(text):
        for base in listed.split(","):
            base = re.sub(r"<.*", "", base).replace("public", "").replace("virtual", "")
            bases.setdefault(name, set()).add(base.strip().split("::")[-1])
    for name, target in ALIAS.findall(text):
        bases.setdefault(name, set()).add(target.split("::")[-1])
    return bases


def e2e_tests_run_on_the_fixture(root, problem):
    files = list(e2e_files(root))
    bases = {}
    for _, _, text in files:
        for name, names in bases_of(text).items():
            bases.setdefault(name, set()).update(names)

    def reaches_run_test(name, seen=()):
        return name == "RunTest" or any(
            base not in seen and reaches_run_test(base, seen + (name,))
            for base in bases.get(name, ()))

    for folder, rel, text in files:
        if folder in (E2E_SHARED, E2E_TOOLING):
            continue
        for macro, suite in TEST_MACRO.findall(text):
            if macro == "TEST":
                problem(rel, f"TEST({suite}, ...) has no fixture; use RunTest or a child")
            elif not reaches_run_test(suite):
                problem(rel, f"{macro}({suite}, ...): {suite} is not RunTest or a child of it")


def e2e_tests_live_in_their_folder(root, problem):
    for folder, rel, text in e2e_files(root):
        if not rel.endswith("_test.cpp"):
            continue
        wanted = "qdx::e2e" if folder == E2E_SHARED else f"qdx::e2e::{folder}"
        if wanted not in NAMESPACE.findall(text):
            problem(rel, f"is not in namespace {wanted}")


TABLE_HEAD = "| Layer | Folder | CMake target | May use |"
TICKED = re.compile(r"`([^`]+)`")


def layer_rows(root):
    """(folders or files, target, targets it may use) for each row of the layer table."""
    rows, inside = [], False
    for line in read(os.path.join(root, ARCHITECTURE)).splitlines():
        if line.startswith(TABLE_HEAD):
            inside = True
            continue
        if not inside or line.startswith("|---"):
            continue
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 4:
            continue
        places = [p.rstrip("/") for p in TICKED.findall(cells[1])]
        targets = TICKED.findall(cells[2])
        allowed = {t for t in TICKED.findall(cells[3]) if t.startswith("qdx_")}
        if "everything above" in cells[3]:
            allowed |= {t for row in rows for t in row[1]}
        rows.append((places, targets, allowed))
    return rows


def layer_table_holds(root, problem):
    rows = layer_rows(root)
    owner = {}  # header name -> the targets of the row that holds it
    files_of = []
    for places, targets, _ in rows:
        files = []
        for place in places:
            full = os.path.join(root, place)
            if os.path.isdir(full):
                files += list(sources(root, place))
            elif os.path.isfile(full):
                files.append((place, full))
        for rel, _ in files:
            if rel.endswith((".h", ".hpp")):
                owner.setdefault(os.path.basename(rel), set()).update(targets)
        files_of.append(files)
    for (places, targets, allowed), files in zip(rows, files_of):
        for rel, path in files:
            for kind, name in includes(path):
                holders = owner.get(os.path.basename(name))
                if kind != '"' or not holders or holders & set(targets) or holders & allowed:
                    continue
                problem(rel, f'includes "{name}" of {", ".join(sorted(holders))}, which the '
                             f'layer table does not let {", ".join(targets)} use')


# (the page, the words on it, the check)
RULES = [
    (ARCHITECTURE, TABLE_HEAD, layer_table_holds),
    (ARCHITECTURE, "the C++ standard library only: no `windows.h`", core_stays_portable),
    (ARCHITECTURE, "never includes a header of `src/app` or the run's model", link_knows_no_app),
    (ARCHITECTURE, "Every box goes through `src/win/toolkit/message_boxes.h`",
     boxes_go_through_message_boxes),
    (TESTING, "has `qdx::e2e::RunTest` or a child of it as its fixture",
     e2e_tests_run_on_the_fixture),
    (TESTING, "in the namespace of its folder, `qdx::e2e::<folder>`",
     e2e_tests_live_in_their_folder),
]


def main(argv):
    if len(argv) != 2:
        print("usage: check_layers.py REPO_ROOT", file=sys.stderr)
        return 2
    root = argv[1]
    problems = []
    pages = {}
    for page, words, check in RULES:
        if page not in pages:
            pages[page] = " ".join(read(os.path.join(root, page)).split())
        if " ".join(words.split()) not in pages[page]:
            problems.append(f"{page}: no longer says \"{words}\"; change the rule with the page")
        check(root, lambda where, what: problems.append(f"{where}: {what}"))
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
