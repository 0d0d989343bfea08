#!/usr/bin/env python3
"""Makes a section-5 manual page from one of the Markdown pages in doc/.

    md2man.py PAGE.md OUTPUT VERSION DATE

The Markdown page stays the one source of the text; this turns the small
part of Markdown those pages use into man(7) with tbl(1) tables:

    <!-- man: NAME SECTION | SUMMARY | SEE ALSO -->   first line: the page's
                                  name, section, NAME line and SEE ALSO list
    # Title                       dropped (the NAME line stands for it)
    ## Heading, ### Heading        .SH, .SS
    paragraphs, - bullet items (continued by indented lines)
    | pipe | tables |            tbl, the first row the heading
    ```fenced code```             no-fill display
    `code`, **bold**              bold; [text](link) keeps the text

Anything else is taken as paragraph text. Exits 1 with a message when the
first line is not the man comment.
"""
import re
import sys

MAN_COMMENT = re.compile(r"<!--\s*man:\s*(\S+)\s+(\d)\s*\|\s*(.*?)\s*\|\s*(.*?)\s*-->\s*$")


def escape(text):
    """Plain text for a groff text line: backslashes and minus signs."""
    return text.replace("\\", "\\e")


def inline(text):
    out = []
    pos = 0
    pattern = re.compile(r"`([^`]*)`|\*\*(.+?)\*\*|\[([^\]]*)\]\([^)]*\)")
    for m in pattern.finditer(text):
        out.append(escape(text[pos:m.start()]))
        if m.group(1) is not None:
            out.append("\\fB" + escape(m.group(1)).replace("-", "\\-") + "\\fR")
        elif m.group(2) is not None:
            out.append("\\fB" + escape(m.group(2)) + "\\fR")
        else:
            out.append(escape(m.group(3)))
        pos = m.end()
    out.append(escape(text[pos:]))
    return "".join(out)


def text_line(text):
    """A line groff takes as text, never as a request."""
    if text.startswith(".") or text.startswith("'"):
        return "\\&" + text
    return text


def cells(row):
    row = row.strip()
    if row.startswith("|"):
        row = row[1:]
    if row.endswith("|"):
        row = row[:-1]
    return [c.strip() for c in row.split("|")]


def table(rows):
    parsed = [cells(r) for r in rows if not re.match(r"^\s*\|?\s*:?-{3,}", r)]
    width = max(len(r) for r in parsed)
    everything = "".join("".join(r) for r in parsed)
    tab = next(c for c in "@^~#%" if c not in everything)
    lines = [".PP", ".TS", "tab(%s);" % tab]
    lines.append(" ".join(["lB"] * width))
    lines.append(" ".join(["l"] * (width - 1) + ["lx"]) + ".")
    for row in parsed:
        row = row + [""] * (width - len(row))
        lines.append(tab.join("T{\n" + text_line(inline(c)) + "\nT}" for c in row))
    lines.append(".TE")
    return lines


def convert(source, version, date):
    lines = source.splitlines()
    if not lines or not MAN_COMMENT.match(lines[0]):
        raise ValueError("the first line must be <!-- man: NAME SECTION | SUMMARY | SEE ALSO -->")
    name, section, summary, see_also = MAN_COMMENT.match(lines[0]).groups()
    body = []
    paragraph = []
    item = None
    rows = []
    code = None
    uses_tables = False

    def flush():
        nonlocal paragraph, item, rows, uses_tables
        if paragraph:
            body.extend([".PP", text_line(inline(" ".join(paragraph)))])
            paragraph = []
        if item is not None:
            body.extend([".IP \\(bu 2", text_line(inline(" ".join(item)))])
            item = None
        if rows:
            body.extend(table(rows))
            uses_tables = True
            rows = []

    for line in lines[1:]:
        if code is not None:
            if line.startswith("```"):
                body.extend([".PP", ".RS 4", ".nf"] + [text_line(escape(c)) for c in code] + [".fi", ".RE"])
                code = None
            else:
                code.append(line)
            continue
        stripped = line.strip()
        if line.startswith("```"):
            flush()
            code = []
        elif not stripped:
            flush()
        elif stripped.startswith("<!--"):
            continue
        elif line.startswith("# "):
            flush()
        elif line.startswith("### "):
            flush()
            body.append(".SS " + inline(line[4:].strip()))
        elif line.startswith("## "):
            flush()
            body.append(".SH " + inline(line[3:].strip()).upper())
        elif stripped.startswith("|"):
            if paragraph or item is not None:
                flush()
            rows.append(stripped)
        elif line.startswith("- "):
            flush()
            item = [line[2:].strip()]
        elif item is not None and line.startswith(" "):
            item.append(stripped)
        else:
            if rows or item is not None:
                flush()
            paragraph.append(stripped)
    if code is not None:
        raise ValueError("a code block is not closed")
    flush()

    head = []
    if uses_tables:
        head.append("'\\\" t")
    head.append('.TH %s %s "%s" "Qelmo %s" "Qelmo"' % (name.upper(), section, date, version))
    head.extend([".SH NAME", "%s \\- %s" % (escape(name), escape(summary)), ".SH DESCRIPTION"])
    tail = []
    refs = [r.strip() for r in see_also.split(",") if r.strip()]
    if refs:
        tail.append(".SH SEE ALSO")
        for i, ref in enumerate(refs):
            m = re.match(r"^(\S+)\((\w+)\)$", ref)
            comma = "," if i + 1 < len(refs) else ""
            tail.append(".BR %s (%s)%s" % (m.group(1), m.group(2), comma) if m else escape(ref) + comma)
    return "\n".join(head + body + tail) + "\n"


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    source_path, output_path, version, date = argv[1:]
    with open(source_path, encoding="utf-8") as f:
        source = f.read()
    try:
        page = convert(source, version, date)
    except ValueError as e:
        sys.stderr.write("md2man.py: %s: %s\n" % (source_path, e))
        return 1
    with open(output_path, "w", encoding="utf-8") as f:
        f.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
