#!/usr/bin/env python3
"""Keeps the JUCE patches a series that applies exactly.

cmake/fetch-deps.sh applies the patches of its juce_patches list in order and stops at a hunk that
needs an offset or fuzz. After a patch in the middle changed, or one was made on another tree, this
unpacks JUCE as fetch-deps.sh does (from the sources it fetched into the cache), then for each patch
in the list rewrites every hunk header to the line where the hunk's text stands in the tree the
patches before it leave, applies it, and finally writes the new pins into fetch-deps.sh. A hunk
whose text is nowhere in the tree is reported and nothing is written: that patch needs its author.

    python3 scripts/refresh_juce_patches.py            rewrite what moved, then the pins
    python3 scripts/refresh_juce_patches.py --check    only say which patches would change
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FETCH = os.path.join(ROOT, "cmake", "fetch-deps.sh")
PATCHES = os.path.join(ROOT, "cmake", "patches")
HUNK = re.compile(r"^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@(.*)$")


def patch_list(script):
    body = re.search(r"^juce_patches=\(\n(.*?)^\)", script, re.S | re.M)
    return re.findall(r"^\s+([\w.+-]+\.patch):([0-9a-f]{64})\s*$", body.group(1), re.M)


def relocate(text, tree):
    """The patch with each hunk header naming where its old text stands in tree (bytes kept)."""
    lines = text.split("\n")
    out, i, current, delta = [], 0, None, 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("--- ") and i + 1 < len(lines) and lines[i + 1].startswith("+++ b/"):
            name = lines[i + 1][6:].split("\t")[0]
            with open(os.path.join(tree, name), "rb") as f:
                current = f.read().decode("utf-8").split("\n")
            delta = 0
            out += [line, lines[i + 1]]
            i += 2
            continue
        m = HUNK.match(line)
        if m is None or current is None:
            out.append(line)
            i += 1
            continue
        start, old_len, new_len = int(m.group(1)), int(m.group(2) or 1), int(m.group(4) or 1)
        body, j, o, n = [], i + 1, 0, 0
        while o < old_len or n < new_len:
            b = lines[j]
            tag = b[:1] if b else " "
            o += tag in " -"
            n += tag in " +"
            body.append(b)
            j += 1
        while j < len(lines) and lines[j].startswith("\\"):
            body.append(lines[j])
            j += 1
        old = [b[1:] for b in body if b[:1] in (" ", "-") or b == ""]
        places = [k + 1 for k in range(len(current) - len(old) + 1) if current[k:k + len(old)] == old]
        if not places:
            raise LookupError(f"the hunk at line {start} of {name} is not in the tree")
        found = min(places, key=lambda k: abs(k - start))
        out.append(f"@@ -{found},{old_len} +{found + delta},{new_len} @@{m.group(5)}")
        out += body
        delta += new_len - old_len
        i = j
    return "\n".join(out)


def run(*command, cwd, stdin=None):
    with open(stdin, "rb") if stdin else open(os.devnull, "rb") as source:
        done = subprocess.run(command, cwd=cwd, stdin=source, capture_output=True, env=dict(os.environ, LC_ALL="C"))
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(command)}: {done.stdout.decode()}{done.stderr.decode()}")
    return done.stdout.decode()


def unpack_juce(script, tree):
    cache = os.environ.get("ORV_DEPS_CACHE", os.path.expanduser("~/.cache/orv-nimbra"))
    version = re.search(r"^juce_ver=(\S+)$", script, re.M).group(1)
    sources = os.path.join(cache, "dl", "juce")
    run("tar", "-xf", os.path.join(sources, f"juce_{version}.orig.tar.xz"), "--strip-components=1", cwd=tree)
    run("tar", "-xf", os.path.join(sources, f"juce_{version}-2.debian.tar.xz"), cwd=tree)
    debian = re.search(r"^\s+for p in (.*?); do$", script, re.M).group(1).split()
    available = os.listdir(os.path.join(tree, "debian", "patches"))
    for name in debian:
        match = sorted(f for f in available if re.fullmatch(rf"([0-9]+-)?{re.escape(name)}(\.patch|\.diff)?", f))
        run("patch", "-p1", "-s", "--forward", cwd=tree, stdin=os.path.join(tree, "debian", "patches", match[0]))


def main():
    check = "--check" in sys.argv[1:]
    with open(FETCH) as f:
        script = f.read()
    changed = {}
    with tempfile.TemporaryDirectory() as tree:
        unpack_juce(script, tree)
        for name, _ in patch_list(script):
            path = os.path.join(PATCHES, name)
            with open(path, "rb") as f:
                text = f.read().decode("utf-8")
            try:
                moved = relocate(text, tree)
            except LookupError as e:
                sys.exit(f"{name}: {e}")
            if moved != text:
                changed[name] = moved
            with tempfile.NamedTemporaryFile("wb", suffix=".patch") as p:
                p.write(moved.encode("utf-8"))
                p.flush()
                run("patch", "-p1", "--forward", "--fuzz=0", "--no-backup-if-mismatch", cwd=tree, stdin=p.name)
    for name in changed:
        print(f"{name}: hunk lines {'would change' if check else 'rewritten'}")
    if check:
        sys.exit(1 if changed else 0)
    for name, text in changed.items():
        with open(os.path.join(PATCHES, name), "wb") as f:
            f.write(text.encode("utf-8"))
    for name, pin in patch_list(script):
        with open(os.path.join(PATCHES, name), "rb") as f:
            script = script.replace(f"{name}:{pin}", f"{name}:{hashlib.sha256(f.read()).hexdigest()}")
    with open(FETCH, "w") as f:
        f.write(script)


if __name__ == "__main__":
    main()
