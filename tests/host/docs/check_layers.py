#!/usr/bin/env python3
"""Checks that what docs/architecture.md says about how the code is built up holds
in the tree.

    check_layers.py REPO_ROOT

Each rule names the words the page says it with: a rule whose words are gone from
the page is reported too, so the page and this check change together.

- `src/core` includes no `windows.h`, and only headers of its own and the standard
  library's;
- no file of `src/win/link` includes a header of `src/app` or the run's model;
- every message box goes through `src/win/toolkit/message_boxes.*`: no other
  product file calls MessageBox itself.

Prints one line per problem and exits 1 when there is any, 0 otherwise.
"""
import os
import re
import sys

PAGE = "docs/architecture.md"
SOURCE = re.compile(r"\.(?:h|hpp|cpp|c)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
BOX_CALL = re.compile(r"\bMessageBox(?:Ex|Indirect)?[AW]?\s*\(")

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


# (the words on the page, the check)
RULES = [
    ("the C++ standard library only: no `windows.h`", core_stays_portable),
    ("never includes a header of `src/app` or the run's model", link_knows_no_app),
    ("Every box goes through `src/win/toolkit/message_boxes.h`", boxes_go_through_message_boxes),
]


def main(argv):
    if len(argv) != 2:
        print("usage: check_layers.py REPO_ROOT", file=sys.stderr)
        return 2
    root = argv[1]
    problems = []
    with open(os.path.join(root, PAGE), encoding="utf-8") as f:
        page = " ".join(f.read().split())
    for words, check in RULES:
        if " ".join(words.split()) not in page:
            problems.append(f"{PAGE}: no longer says \"{words}\"; change the rule with the page")
        check(root, lambda where, what: problems.append(f"{where}: {what}"))
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
