#!/usr/bin/env python3
"""Assembles one built-in bank from readable preset or setting files.

    assemble_banks.py <output.xml> <base folder> <file> [<file> ...]

Each file's root element becomes one child of the bank's root "programs", in the order given, with
"presetName" (the file name without extension) and "path" (the file's path below the base folder,
"/" between folders) added at the end of its attributes. The plug-in writes every entry back out
as a file of its own at that path, so the bank is the presets folder as it is first installed.

The text is written the way JUCE writes XML (header, "\r\n" line ends, attributes wrapped after 60
characters, two spaces of indentation per level), so installed files look like files the plug-in
saved itself.
"""

import pathlib
import sys
import xml.etree.ElementTree as ET

NEW_LINE = "\r\n"
LINE_WRAP = 60
HEADER = '<?xml version="1.0" encoding="UTF-8"?>'

# The characters JUCE writes as they are; everything else becomes an entity.
_PLAIN = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
             " .,;:-()_+=?!$#@[]/|*%~{}'\\")
_NAMED = {"&": "&amp;", '"': "&quot;", ">": "&gt;", "<": "&lt;"}


def _escape(text):
    return "".join(c if c in _PLAIN else _NAMED.get(c, "&#%d;" % ord(c)) for c in text)


def _write_element(element, indent, out):
    out.append(" " * indent + "<" + element.tag)
    attribute_indent = indent + len(element.tag) + 1
    line_length = 0
    for name, value in element.attrib.items():
        if line_length > LINE_WRAP:
            out.append(NEW_LINE + " " * attribute_indent)
            line_length = 0
        attribute = " %s=\"%s\"" % (name, _escape(value))
        out.append(attribute)
        line_length += len(attribute)
    children = list(element)
    if children:
        out.append(">")
        for child in children:
            out.append(NEW_LINE)
            _write_element(child, indent + 2, out)
        out.append(NEW_LINE + " " * indent + "</" + element.tag + ">")
    else:
        out.append("/>")


def format_document(element):
    """The element as a whole XML document, UTF-8 bytes."""
    out = [HEADER, NEW_LINE, NEW_LINE]
    _write_element(element, 0, out)
    out.append(NEW_LINE)
    return "".join(out).encode("utf-8")


def assemble(base_folder, files):
    bank = ET.Element("programs")
    base_folder = pathlib.Path(base_folder).resolve()
    for file in files:
        file = pathlib.Path(file).resolve()
        root = ET.parse(file).getroot()
        if root.tag.lower() != "orv":
            raise SystemExit("%s: root element is <%s>, not <orv>" % (file, root.tag))
        relative = file.relative_to(base_folder).as_posix()
        for name in ("presetName", "path"):
            root.attrib.pop(name, None)
        root.set("presetName", file.stem)
        root.set("path", relative)
        bank.append(root)
    return bank


def main(argv):
    if len(argv) < 4:
        raise SystemExit(__doc__)
    output, base_folder, files = pathlib.Path(argv[1]), argv[2], argv[3:]
    text = format_document(assemble(base_folder, files))
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_bytes(text)


if __name__ == "__main__":
    main(sys.argv)
