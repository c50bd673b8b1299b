#!/usr/bin/env python3
"""Keeps the project's libraries depending one way, from the ground up. Each top-level folder is one
floor, and a library stands on the floor of the folder whose CMakeLists.txt makes it:

    eq -> engine -> resources -> core -> uikit -> {eqeditor, browser} -> editor -> plugin

A source may include headers of its own folder and of floors below it; eqeditor and browser share a
floor and use nothing of each other. A library links only libraries below it. tools/, tests/ and
benchmarks/ stand above the plug-in and may use anything; cmake/ is the dependency recipe under
everything.

Every project include of a library source is placed: a quoted include must name a file of the tree
(beside the source or from the root, as the compiler finds it) or a header the build generates; one
the check cannot place is a fault. Link lines are read the way CMake reads them: the CMakeLists.txt
files are walked from the root through add_subdirectory and include, with variables, lists,
functions and macros (and cmake_parse_arguments) expanded; a link is a target named on a
target_link_libraries or add_dependencies line, in a LINK_LIBRARIES property, or inside a generator
expression of any target command ($<TARGET_OBJECTS:...> in target_sources, say). A link to a name that looks like one of the project's targets but that
nothing defines is a fault as well.

Prints every fault, naming the file and what it uses, and exits 1 if there is one.

    python3 scripts/check_layers.py [ROOT]
"""
import pathlib
import re
import sys

# The floors from the ground up; folders on one floor may not use each other.
FLOORS = [("eq",), ("engine",), ("resources",), ("core",), ("uikit",), ("eqeditor", "browser"), ("editor",),
          ("plugin",)]
LEVEL = {folder: level for level, floor in enumerate(FLOORS) for folder in floor}
ORDER = " -> ".join("{" + ", ".join(floor) + "}" if len(floor) > 1 else floor[0] for floor in FLOORS)
# Programs over the plug-in: they may use every library, and no library may use them.
ABOVE = ("tools", "tests", "benchmarks")
# The dependency recipe (JUCE, the SDKs): any library may use what it defines.
GROUND = ("cmake", "")
# Names of the project's own targets; a link to one that nothing defines cannot be placed.
PROJECT_TARGET = re.compile(r"^(orv_|ORV-Nimbra)", re.IGNORECASE)

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".inl", ".mm")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(["<])([^">\n]+)[">]', re.MULTILINE)

# Commands whose words name the targets a target uses: every word of a link line counts, other
# target commands only through generator expressions ($<TARGET_OBJECTS:x>, $<TARGET_PROPERTY:x,...>).
LINK_COMMANDS = {"target_link_libraries", "add_dependencies"}
TARGET_COMMANDS = {"target_sources", "target_include_directories", "target_compile_definitions",
                   "target_compile_options", "target_link_options", "target_precompile_headers"}
LINK_PROPERTIES = {"LINK_LIBRARIES", "INTERFACE_LINK_LIBRARIES"}
GENEX_PIECES = re.compile(r"\$<|>|,|;|(?<!:):(?!:)")


def why_not(user: str, used: str) -> str:
    if LEVEL[used] == LEVEL[user]:
        return f"{used} stands beside {user}, on the same floor"
    return f"{used} stands above {user}"


# ---------------------------------------------------------------------------------------------------
# Reading CMake: just enough of the language to follow target names through the project's lists.

class Command:
    def __init__(self, name, args, line):
        self.name, self.args, self.line = name, args, line  # args: (text, quoted) pairs


def tokenize(text: str):
    """The command invocations of a CMake list file, with raw (unexpanded) arguments."""
    commands, i, n, line = [], 0, len(text), 1

    def bracket_end(start):
        m = re.match(r"\[(=*)\[", text[start:])
        if not m:
            return None, None
        close = "]" + m.group(1) + "]"
        end = text.find(close, start + len(m.group(0)))
        end = n if end < 0 else end
        return text[start + len(m.group(0)):end], end + len(close)

    def skip_blank(i, line):
        """Past white space and comments (line or bracket ones), counting the lines passed."""
        while i < n:
            c = text[i]
            if c == "\n":
                line += 1
                i += 1
            elif c.isspace():
                i += 1
            elif c == "#":
                _, end = bracket_end(i + 1)
                if end is None:
                    end = text.find("\n", i)
                    end = n if end < 0 else end
                line += text.count("\n", i, end)
                i = end
            else:
                break
        return i, line

    while True:
        i, line = skip_blank(i, line)
        if i >= n:
            break
        m = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)[ \t]*\(").match(text, i)
        if not m:
            i += 1
            continue
        name, start_line = m.group(1).lower(), line
        i, depth, args = m.end(), 0, []
        while True:
            i, line = skip_blank(i, line)
            if i >= n:
                break
            c = text[i]
            if c == "(":
                depth += 1
                args.append(("(", False))
                i += 1
            elif c == ")":
                if depth == 0:
                    i += 1
                    break
                depth -= 1
                args.append((")", False))
                i += 1
            elif c == '"':
                j, value = i + 1, []
                while j < n and text[j] != '"':
                    if text[j] == "\\" and j + 1 < n:
                        value.append(text[j:j + 2])
                        j += 2
                    else:
                        value.append(text[j])
                        j += 1
                line += text.count("\n", i, j)
                args.append(("".join(value), True))
                i = j + 1
            elif c == "[" and re.match(r"\[=*\[", text[i:]):
                value, end = bracket_end(i)
                line += text.count("\n", i, end)
                args.append((value, True))
                i = end
            else:
                j, value = i, []
                while j < n and not text[j].isspace() and text[j] not in '()#':
                    if text[j] == "\\" and j + 1 < n:
                        value.append(text[j:j + 2])
                        j += 2
                    elif text[j] == '"':  # legacy a="b c" form
                        end = text.find('"', j + 1)
                        end = n if end < 0 else end
                        value.append(text[j + 1:end])
                        j = end + 1
                    else:
                        value.append(text[j])
                        j += 1
                args.append(("".join(value), False))
                i = j
        commands.append(Command(name, args, start_line))
    return commands


class Scope:
    def __init__(self, parent=None, variables=None):
        self.parent = parent
        self.variables = dict(variables if variables is not None else (parent.variables if parent else {}))


class Use:
    def __init__(self, user, used, site):
        self.user, self.used, self.site = user, used, site


class CMakeReader:
    """Walks the project's list files and records the targets each folder makes and the targets
    each target uses."""

    def __init__(self, root: pathlib.Path):
        self.root = root.resolve()
        self.functions = {}
        self.targets = {}            # target name -> source folder (relative, posix) that makes it
        self.generated_headers = {}  # header name -> source folder of the target that generates it
        self.uses = []
        self.site = None
        self.reading = set()  # list files being read, so that no list reads itself again

    def relative(self, path: pathlib.Path) -> str:
        """The path from the root ("" for the root itself), or None outside the tree."""
        try:
            relative = path.resolve().relative_to(self.root).as_posix()
        except ValueError:
            return None
        return "" if relative == "." else relative

    def read(self):
        top = self.root / "CMakeLists.txt"
        scope = Scope(variables={"CMAKE_SOURCE_DIR": str(self.root), "PROJECT_SOURCE_DIR": str(self.root)})
        if top.is_file():
            self.run_file(top, scope, self.root)
        else:
            # A tree without a top list: read each folder's own.
            for lists in sorted(self.root.glob("*/CMakeLists.txt")):
                self.run_file(lists, Scope(scope), lists.parent)
        return self

    def run_file(self, path, scope, source_dir):
        if path.resolve() in self.reading:
            return
        self.reading.add(path.resolve())
        scope.variables.update({"CMAKE_CURRENT_SOURCE_DIR": str(source_dir),
                                "CMAKE_CURRENT_LIST_DIR": str(path.parent),
                                "CMAKE_CURRENT_LIST_FILE": str(path)})
        commands = tokenize(path.read_text(encoding="utf-8", errors="replace"))
        self.run(commands, scope, {"dir": source_dir, "file": path})
        self.reading.discard(path.resolve())

    # Expansion ------------------------------------------------------------------------------------
    def expand_text(self, text, scope):
        for _ in range(32):
            m = re.search(r"\$(ENV|CACHE)?\{([^${}]*)\}", text)
            if not m:
                break
            value = "" if m.group(1) == "ENV" else scope.variables.get(m.group(2), "")
            text = text[:m.start()] + value + text[m.end():]
        return text

    def expand(self, args, scope):
        words = []
        for text, quoted in args:
            value = self.expand_text(text, scope)
            if quoted:
                words.append(value)
            else:
                words.extend(w for w in split_list(value) if w != "")
        return words

    # Running --------------------------------------------------------------------------------------
    def run(self, commands, scope, context):
        i = 0
        while i < len(commands):
            command = commands[i]
            if context.get("outer") is None:
                self.site = f"{self.relative(context['file'])}:{command.line}"
            name = command.name
            if name in ("function", "macro"):
                end = block_end(commands, i, name, "end" + name)
                words = self.expand(command.args, scope)
                if words:
                    self.functions[words[0].lower()] = (name, words[1:], commands[i + 1:end], context["file"])
                i = end + 1
                continue
            if name == "foreach":
                end = block_end(commands, i, "foreach", "endforeach")
                body = commands[i + 1:end]
                words = self.expand(command.args, scope)
                if words:
                    for item in foreach_items(words, scope):
                        scope.variables[words[0]] = item
                        self.run(body, scope, context)
                i = end + 1
                continue
            # Every branch of an if and one pass of a while: a link made in any branch counts.
            self.call(command, scope, context)
            i += 1

    def call(self, command, scope, context):
        name = command.name
        words = self.expand(command.args, scope)
        v = scope.variables
        if name == "set" and words:
            values = words[1:]
            parent = "PARENT_SCOPE" in values
            if "CACHE" in values:
                values = values[:values.index("CACHE")]
            values = [w for w in values if w != "PARENT_SCOPE"]
            target = scope.parent if parent and scope.parent else scope
            target.variables[words[0]] = ";".join(values)
        elif name == "unset" and words:
            v.pop(words[0], None)
        elif name == "list" and len(words) >= 2:
            items = split_list(v.get(words[1], ""))
            items = [w for w in items if w != ""]
            if words[0] == "APPEND":
                items += words[2:]
            elif words[0] == "PREPEND":
                items = words[2:] + items
            elif words[0] == "REMOVE_ITEM":
                items = [w for w in items if w not in words[2:]]
            v[words[1]] = ";".join(items)
        elif name == "string" and len(words) >= 2 and words[0] in ("APPEND", "PREPEND", "CONCAT"):
            if words[0] == "CONCAT":
                v[words[1]] = "".join(words[2:])
            elif words[0] == "APPEND":
                v[words[1]] = v.get(words[1], "") + "".join(words[2:])
            else:
                v[words[1]] = "".join(words[2:]) + v.get(words[1], "")
        elif name == "set_property" and "TARGET" in words and "PROPERTY" in words:
            # set_property(TARGET t... [APPEND] PROPERTY [INTERFACE_]LINK_LIBRARIES items...)
            targets = words[words.index("TARGET") + 1:words.index("PROPERTY")]
            values = words[words.index("PROPERTY") + 1:]
            if values and values[0] in LINK_PROPERTIES:
                for target in (t for t in targets if t not in ("APPEND", "APPEND_STRING")):
                    self.use(target, [piece for word in values[1:] for piece in GENEX_PIECES.split(word)])
        elif name == "set_target_properties" and "PROPERTIES" in words:
            targets, pairs = words[:words.index("PROPERTIES")], words[words.index("PROPERTIES") + 1:]
            for key, value in zip(pairs[0::2], pairs[1::2]):
                if key in LINK_PROPERTIES:
                    for target in targets:
                        self.use(target, GENEX_PIECES.split(value))
        elif name == "cmake_parse_arguments":
            self.parse_arguments(words, scope)
        elif name == "include" and words and words[0] and pathlib.Path(words[0]).resolve() not in self.reading:
            path = pathlib.Path(words[0])
            path = path if path.is_absolute() else pathlib.Path(v.get("CMAKE_CURRENT_SOURCE_DIR", ".")) / path
            if self.relative(path) is not None and path.is_file():
                saved = {k: v.get(k) for k in ("CMAKE_CURRENT_LIST_DIR", "CMAKE_CURRENT_LIST_FILE")}
                v.update({"CMAKE_CURRENT_LIST_DIR": str(path.parent), "CMAKE_CURRENT_LIST_FILE": str(path)})
                self.run(tokenize(path.read_text(encoding="utf-8", errors="replace")), scope,
                         dict(context, file=path))
                v.update({k: val for k, val in saved.items() if val is not None})
        elif name == "add_subdirectory" and words and words[0]:
            path = pathlib.Path(words[0])
            path = path if path.is_absolute() else pathlib.Path(v.get("CMAKE_CURRENT_SOURCE_DIR", ".")) / path
            if self.relative(path) is not None and (path / "CMakeLists.txt").is_file():
                self.run_file(path / "CMakeLists.txt", Scope(scope), path)
        elif name in ("add_library", "add_executable", "juce_add_console_app", "juce_add_gui_app",
                      "add_custom_target") and words:
            self.define(words[0], context)
            if "ALIAS" in words[1:] and len(words) > 2:
                self.use(words[0], [words[-1]])
        elif name == "juce_add_plugin" and words:
            self.define(words[0], context)
            formats = option_values(words, "FORMATS")
            for suffix in formats + ["All", "Standalone"]:
                self.define(f"{words[0]}_{suffix}", context)
                self.use(f"{words[0]}_{suffix}", [words[0]])
        elif name == "juce_add_binary_data" and words:
            self.define(words[0], context)
            for header in option_values(words, "HEADER_NAME")[:1] or [f"BinaryData.h"]:
                self.generated_headers[header] = self.relative(context["dir"])
        elif name in LINK_COMMANDS and words:
            self.use(words[0], [piece for word in words[1:] for piece in GENEX_PIECES.split(word)])
        elif name in TARGET_COMMANDS and words:
            self.use(words[0], [piece for word in words[1:] if "$<" in word or ">" in word
                                for piece in GENEX_PIECES.split(word)])
        elif name in self.functions:
            self.call_function(name, words, scope, context)

    def call_function(self, name, words, scope, context):
        kind, params, body, defined_in = self.functions[name]
        inner = scope if kind == "macro" else Scope(scope)
        saved = dict(inner.variables) if kind == "macro" else None
        arguments = {"ARGC": str(len(words)), "ARGV": ";".join(words), "ARGN": ";".join(words[len(params):]),
                     "CMAKE_CURRENT_FUNCTION_LIST_DIR": str(defined_in.parent)}
        arguments.update({f"ARGV{k}": w for k, w in enumerate(words)})
        arguments.update({p: (words[k] if k < len(words) else "") for k, p in enumerate(params)})
        inner.variables.update(arguments)
        depth = context.get("depth", 0)
        if depth < 16:
            self.run(body, inner, dict(context, outer=self.site, depth=depth + 1))
        if saved is not None:
            for key in arguments:
                if key in saved:
                    inner.variables[key] = saved[key]
                else:
                    inner.variables.pop(key, None)

    def parse_arguments(self, words, scope):
        if words and words[0] == "PARSE_ARGV":
            first = int(words[1]) if len(words) > 1 and words[1].isdigit() else 0
            prefix, lists = words[2] if len(words) > 2 else "", words[3:6]
            count = int(scope.variables.get("ARGC", "0") or 0)
            arguments = [scope.variables.get(f"ARGV{k}", "") for k in range(first, count)]
        else:
            prefix, lists, arguments = (words + [""] * 4)[0], words[1:4], words[4:]
        options, single, multi = ([w for w in split_list(x) if w] for x in (lists + [""] * 3)[:3])
        keywords = set(options) | set(single) | set(multi)
        values = {k: [] for k in keywords}
        unparsed, current = [], None
        for word in arguments:
            if word in keywords:
                current = word
                if word in options:
                    values[word] = ["TRUE"]
                    current = None
            elif current in single:
                values[current] = [word]
                current = None
            elif current in multi:
                values[current].append(word)
            else:
                unparsed.append(word)
        for key in keywords:
            scope.variables[f"{prefix}_{key}"] = ";".join(values[key]) if values[key] else (
                "FALSE" if key in options else "")
        scope.variables[f"{prefix}_UNPARSED_ARGUMENTS"] = ";".join(unparsed)

    def define(self, name, context):
        self.targets.setdefault(name, self.relative(context["dir"]))

    def use(self, user, pieces):
        for piece in pieces:
            piece = piece.strip()
            if piece and piece != user and re.match(r"^[A-Za-z0-9_.+:-]+$", piece):
                self.uses.append(Use(user, piece, self.site))


def split_list(value):
    return re.split(r"(?<!\\);", value) if value else []


def option_values(words, keyword):
    if keyword not in words:
        return []
    values = []
    for word in words[words.index(keyword) + 1:]:
        if re.match(r"^[A-Z][A-Z0-9_]+$", word) and word not in ("VST3", "VST", "AU", "AUv3", "AAX", "LV2",
                                                                   "Standalone", "Unity"):
            break
        values.append(word)
    return values


def foreach_items(words, scope):
    rest = words[1:]
    if rest and rest[0] == "RANGE":
        numbers = [int(w) for w in rest[1:] if re.match(r"^-?\d+$", w)]
        if len(numbers) == 1:
            return [str(k) for k in range(numbers[0] + 1)]
        if len(numbers) >= 2:
            return [str(k) for k in range(numbers[0], numbers[1] + 1, numbers[2] if len(numbers) > 2 else 1)]
        return []
    if rest and rest[0] == "IN":
        items, mode = [], None
        for word in rest[1:]:
            if word in ("LISTS", "ITEMS", "ZIP_LISTS"):
                mode = word
            elif mode == "ITEMS":
                items.append(word)
            elif mode in ("LISTS", "ZIP_LISTS"):
                items += [w for w in split_list(scope.variables.get(word, "")) if w]
        return items
    return rest


def block_end(commands, start, opener, closer):
    depth = 0
    for k in range(start, len(commands)):
        if commands[k].name == opener:
            depth += 1
        elif commands[k].name == closer:
            depth -= 1
            if depth == 0:
                return k
    return len(commands)


# ---------------------------------------------------------------------------------------------------
# The checks.

def top_folder(relative: str) -> str:
    return relative.split("/", 1)[0] if "/" in relative else ""


def place(folder: str):
    """'floor', 'above', 'ground' or None for a top-level folder."""
    if folder in LEVEL:
        return "floor"
    if folder in ABOVE:
        return "above"
    if folder in GROUND:
        return "ground"
    return None


def may_use(user: str, used: str) -> bool:
    return used == user or LEVEL[used] < LEVEL[user]


def check_includes(root: pathlib.Path, generated_headers):
    faults = []
    for folder in LEVEL:
        for source in sorted((root / folder).rglob("*")):
            if source.suffix not in SOURCE_SUFFIXES or not source.is_file():
                continue
            path = source.relative_to(root).as_posix()
            text = source.read_text(encoding="utf-8", errors="replace")
            for delimiter, header in INCLUDE.findall(text):
                candidates = ([source.parent / header] if delimiter == '"' else []) + [root / header]
                found = next((c for c in candidates if c.is_file()), None)
                if found is not None:
                    used = found.resolve().relative_to(root.resolve()).as_posix()
                    used_folder = used.split("/", 1)[0] if "/" in used else ""
                elif header in generated_headers:
                    used_folder = top_folder(generated_headers[header] + "/")
                elif delimiter == "<":
                    continue  # a system or dependency header
                else:
                    faults.append(f"{path} includes \"{header}\", which is no file of the tree and no "
                                  "header the build generates: cannot place it")
                    continue
                where = place(used_folder)
                if where == "floor":
                    if not may_use(folder, used_folder):
                        faults.append(f"{path} includes {header}: {why_not(folder, used_folder)}")
                elif where == "above":
                    faults.append(f"{path} includes {header}: {used_folder} stands above every library")
                else:
                    faults.append(f"{path} includes {header}, from {used_folder or 'the root'}/, which is "
                                  "on no floor: cannot place it")
    return faults


def check_links(reader: CMakeReader):
    faults = []
    for name, folder in sorted(reader.targets.items()):
        if folder is not None and place(top_folder(folder + "/")) is None:
            faults.append(f"{folder}/CMakeLists.txt makes {name}, but {top_folder(folder + '/')}/ is on no "
                          "floor: cannot place it")
    for use in reader.uses:
        user_folder = reader.targets.get(use.user)
        if user_folder is None:
            continue  # a target made outside the tree
        user = top_folder(user_folder + "/")
        if place(user) != "floor":
            continue
        used_folder = reader.targets.get(use.used)
        if used_folder is None:
            if PROJECT_TARGET.match(use.used) and "::" not in use.used:
                faults.append(f"{use.site}: {use.user} links {use.used}, which no CMakeLists.txt of the "
                              "project makes: cannot place it")
            continue
        used = top_folder(used_folder + "/")
        where = place(used)
        if where == "floor" and not may_use(user, used):
            faults.append(f"{use.site}: {use.user} links {use.used}: {why_not(user, used)}")
        elif where == "above":
            faults.append(f"{use.site}: {use.user} links {use.used}: {used} stands above every library")
    return sorted(set(faults), key=faults.index)


def check(root: pathlib.Path):
    reader = CMakeReader(root).read()
    return check_includes(root, reader.generated_headers) + check_links(reader)


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    faults = check(root.resolve())
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} dependencies point up the library order or cannot be placed ({ORDER})")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
