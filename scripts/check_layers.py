#!/usr/bin/env python3
"""Keeps the project's libraries depending one way, from the ground up:

    eq -> engine -> core -> uikit -> {eqeditor, browser} -> editor -> plugin

A source may include headers of its own library and of libraries below it; eqeditor and browser
stand side by side and include nothing of each other. A library's CMakeLists.txt links only
libraries below it. Prints every include and link that points up, and exits 1 if there is one.

    python3 scripts/check_layers.py [ROOT]
"""
import pathlib
import re
import sys

# Layer of each library; libraries on the same layer must not use each other either.
LAYERS = {"eq": 0, "engine": 1, "core": 2, "uikit": 3, "eqeditor": 4, "browser": 4, "editor": 5,
          "plugin": 6}
TARGETS = {"orv_eq": "eq", "orv_engine": "engine", "orv_banks": "core", "orv_core": "core",
           "orv_ui_data": "uikit", "orv_uikit": "uikit", "orv_eqeditor": "eqeditor",
           "orv_browser": "browser", "orv_editor": "editor", "ORV-Nimbra": "plugin"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
LINK_CALL = re.compile(r"\b(orv_add_library|target_link_libraries)\s*\(([^)]*)\)", re.DOTALL)


def library_of(path: str):
    top = path.split("/", 1)[0]
    return top if top in LAYERS else None


def may_use(user: str, used: str) -> bool:
    return used == user or LAYERS[used] < LAYERS[user]


def check_includes(root: pathlib.Path):
    faults = []
    for folder in ("eq", "engine", "core", "uikit", "editor", "eqeditor", "browser", "plugin"):
        for source in sorted((root / folder).rglob("*")):
            if source.suffix not in (".h", ".cpp"):
                continue
            path = source.relative_to(root).as_posix()
            user = library_of(path)
            text = source.read_text(encoding="utf-8", errors="replace")
            for header in INCLUDE.findall(text):
                used = library_of(header)
                if used is not None and not may_use(user, used):
                    faults.append(f"{path} includes {header}: {used} does not stand below {user}")
    return faults


def check_links(root: pathlib.Path):
    faults = []
    for folder in ("eq", "engine", "core", "uikit", "editor", "eqeditor", "browser", "plugin"):
        for lists in sorted((root / folder).rglob("CMakeLists.txt")):
            text = re.sub(r"#[^\n]*", "", lists.read_text(encoding="utf-8"))
            for _, arguments in LINK_CALL.findall(text):
                words = arguments.split()
                if not words or words[0] not in TARGETS:
                    continue
                user = TARGETS[words[0]]
                for word in words[1:]:
                    used = TARGETS.get(word)
                    if used is not None and word != words[0] and not may_use(user, used):
                        faults.append(f"{lists.relative_to(root).as_posix()}: {words[0]} links {word}: "
                                      f"{used} does not stand below {user}")
    return faults


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    faults = check_includes(root) + check_links(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} dependencies point up the library order "
              "(eq -> engine -> core -> uikit -> eqeditor, browser -> editor -> plugin)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
