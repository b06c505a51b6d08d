#!/usr/bin/python3
"""Writes the tape model's calibration tables as C++ source.

    /usr/bin/python3 tools/generate_tape_model_tables.py TABLES.md             # -> source/processor/TapeModelTables.*
    /usr/bin/python3 tools/generate_tape_model_tables.py TABLES.md --out-dir DIR
    /usr/bin/python3 tools/generate_tape_model_tables.py TABLES.md --check      # exit 1 if the committed files differ
    /usr/bin/python3 tools/generate_tape_model_tables.py TABLES.md --checksum   # print the checksum of the values

TABLES.md is the calibration tables document (markdown). Two tables are read from it:

- the value table, header "| index | meaning | 900/15 a0 | a1 | a2 | a3 | 900/30 a0 | ... |": one row per table
  index 0-80, one column per group (Formula / IPS) and level anchor; a first value cell "all: v" followed by empty
  cells means v in every table;
- the threshold table, header "| group (Formula / IPS) | T0 | T1 | T2 | T3 |": one row per group.

Every value is written with exactly the decimal digits of the document (plus the float suffix), so the C++ compiler
rounds each decimal once, to the nearest float. The checksum is FNV-1a (64 bit) over the IEEE-754 single-precision
bit patterns (4 bytes each, little endian) of all 16 x 81 values, table 0 index 0 first, table 15 index 80 last;
the decimal-to-float rounding here is exact (round to nearest, ties to even), independent of the C++ side.

Output is deterministic: the same document gives the same bytes. Needs nothing beyond the Python 3 standard library.
"""

import argparse
import os
import re
import struct
import sys
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_OUT_DIR = os.path.join(ROOT, "source", "processor")
SCRIPT_NAME = "tools/" + os.path.basename(__file__)

NUM_INDICES = 81
NUM_ANCHORS = 4
NUM_GROUPS = 4

NUMBER = re.compile(r"^-?(\d+(\.\d*)?|\.\d+)([eE][-+]?\d+)?$")
GROUP_COLUMN = re.compile(r"^(\d+)\s*/\s*(\d+)\s+a(\d+)$")
ANCHOR_COLUMN = re.compile(r"^a(\d+)$")


class TableError(Exception):
    pass


def split_row(line):
    text = line.strip()
    if not (text.startswith("|") and text.endswith("|")):
        raise TableError("not a table row: %r" % line)
    return [cell.strip() for cell in text[1:-1].split("|")]


def markdown_tables(lines):
    """Yields (first line number, header cells, body rows as (line number, cells)) of every table."""
    i = 0
    while i < len(lines):
        if lines[i].lstrip().startswith("|"):
            start = i
            while i < len(lines) and lines[i].lstrip().startswith("|"):
                i += 1
            block = lines[start:i]
            if len(block) >= 2 and re.match(r"^\|(\s*:?-+:?\s*\|)+$", block[1].strip()):
                rows = [(start + 3 + k, split_row(row)) for k, row in enumerate(block[2:])]
                yield start + 1, split_row(block[0]), rows
        else:
            i += 1


def check_number(text, where):
    if not NUMBER.match(text):
        raise TableError("%s: %r is not a number" % (where, text))
    return text


def group_name(text):
    return re.sub(r"[\s\"]", "", text)


def parse_value_columns(header, line_no):
    """Maps each value column to (group name, anchor); returns the group names in column order too."""
    columns = []
    groups = []
    current = None
    for cell in header[2:]:
        m = GROUP_COLUMN.match(cell)
        if m:
            current = m.group(1) + "/" + m.group(2)
            if current in groups:
                raise TableError("line %d: group %s appears twice" % (line_no, current))
            groups.append(current)
            anchor = int(m.group(3))
        else:
            m = ANCHOR_COLUMN.match(cell)
            if not m or current is None:
                raise TableError("line %d: unexpected column label %r" % (line_no, cell))
            anchor = int(m.group(1))
        columns.append((current, anchor))

    if len(groups) != NUM_GROUPS:
        raise TableError("line %d: %d groups instead of %d" % (line_no, len(groups), NUM_GROUPS))
    for g, name in enumerate(groups):
        anchors = [a for (n, a) in columns if n == name]
        if anchors != list(range(NUM_ANCHORS)):
            raise TableError("line %d: group %s has anchors %s instead of a0-a%d"
                             % (line_no, name, anchors, NUM_ANCHORS - 1))
    return columns, groups


def parse_value_rows(rows, width):
    """Returns [(index, meaning, [16 decimal strings in column order])] for indices 0..80."""
    result = []
    for line_no, cells in rows:
        where = "line %d" % line_no
        if len(cells) != 2 + width:
            raise TableError("%s: %d cells instead of %d" % (where, len(cells), 2 + width))
        try:
            index = int(cells[0])
        except ValueError:
            raise TableError("%s: index %r is not an integer" % (where, cells[0]))
        if index != len(result):
            raise TableError("%s: index %d where %d was expected" % (where, index, len(result)))
        meaning = cells[1]
        values = cells[2:]
        if values[0].startswith("all:"):
            if any(values[1:]):
                raise TableError("%s: an 'all' row with further values" % where)
            values = [check_number(values[0][len("all:"):].strip(), where)] * width
        else:
            for k, v in enumerate(values):
                if v == "":
                    raise TableError("%s: column %d is empty" % (where, 3 + k))
                check_number(v, where)
        result.append((index, meaning, values))
    if len(result) != NUM_INDICES:
        raise TableError("%d indices instead of %d" % (len(result), NUM_INDICES))
    return result


def parse_threshold_rows(rows, line_no):
    result = {}
    for row_line, cells in rows:
        where = "line %d" % row_line
        if len(cells) != 1 + NUM_ANCHORS:
            raise TableError("%s: %d cells instead of %d" % (where, len(cells), 1 + NUM_ANCHORS))
        name = group_name(cells[0])
        if name in result:
            raise TableError("%s: group %s appears twice" % (where, name))
        result[name] = [check_number(v, where) for v in cells[1:]]
    return result


def read_document(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()

    value_tables = []
    threshold_tables = []
    for line_no, header, rows in markdown_tables(lines):
        if len(header) >= 3 and header[0] == "index" and header[1] == "meaning" and GROUP_COLUMN.match(header[2]):
            value_tables.append((line_no, header, rows))
        elif header[0].startswith("group") and header[1:] == ["T%d" % k for k in range(NUM_ANCHORS)]:
            threshold_tables.append((line_no, header, rows))

    if len(value_tables) != 1:
        raise TableError("expected one value table, found %d" % len(value_tables))
    if len(threshold_tables) != 1:
        raise TableError("expected one threshold table, found %d" % len(threshold_tables))

    line_no, header, rows = value_tables[0]
    columns, groups = parse_value_columns(header, line_no)
    value_rows = parse_value_rows(rows, len(columns))

    # tables[4 * group + anchor][index], groups in the document's column order
    tables = [[None] * NUM_INDICES for _ in range(NUM_GROUPS * NUM_ANCHORS)]
    for index, _meaning, values in value_rows:
        for (name, anchor), v in zip(columns, values):
            tables[NUM_ANCHORS * groups.index(name) + anchor][index] = v
    meanings = [meaning for (_i, meaning, _v) in value_rows]

    t_line, _t_header, t_rows = threshold_tables[0]
    by_group = parse_threshold_rows(t_rows, t_line)
    if sorted(by_group) != sorted(groups):
        raise TableError("line %d: threshold groups %s differ from value groups %s"
                         % (t_line, sorted(by_group), sorted(groups)))
    thresholds = [by_group[name] for name in groups]
    for name, t in zip(groups, thresholds):
        exact = [Fraction(v) for v in t]
        if any(exact[k] <= exact[k + 1] for k in range(NUM_ANCHORS - 1)):
            raise TableError("group %s: thresholds %s do not fall strictly" % (name, t))

    return groups, meanings, tables, thresholds


# ---------------------------------------------------------------------------------------------------------------
# exact decimal -> IEEE-754 single precision

def float_bits_to_fraction(bits):
    return Fraction(struct.unpack("<f", struct.pack("<I", bits))[0])


def float32_bits(text):
    """Bit pattern of the float nearest to the decimal text (ties to even), without double rounding."""
    exact = Fraction(text)
    if exact == 0:
        return 0x80000000 if text.lstrip().startswith("-") else 0
    approx = struct.unpack("<I", struct.pack("<f", float(exact)))[0]
    best = None
    for bits in (approx - 1, approx, approx + 1):
        if bits < 0 or (bits & 0x7F800000) == 0x7F800000:
            continue
        if (bits >> 31) != (approx >> 31):
            continue
        distance = abs(float_bits_to_fraction(bits) - exact)
        key = (distance, bits & 1)
        if best is None or key < best[0]:
            best = (key, bits)
    if best is None:
        raise TableError("%r is out of the float range" % text)
    return best[1]


def checksum(tables):
    h = 0xCBF29CE484222325
    for table in tables:
        for text in table:
            for byte in struct.pack("<I", float32_bits(text)):
                h ^= byte
                h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


# ---------------------------------------------------------------------------------------------------------------
# C++ output

def cpp_float(text):
    if "." in text or "e" in text or "E" in text:
        literal = text + "0" if text.endswith(".") else text
    else:
        literal = text + ".0"
    return literal + "f"


def banner():
    return ("// Generated by %s from the calibration tables document.\n"
            "// Do not edit by hand: change the document and run the script again.\n" % SCRIPT_NAME)


def group_label(name):
    formula, ips = name.split("/")
    return '"%s" / "%s"' % (formula, ips)


def header_text(groups):
    order = ", ".join(group_label(g) for g in groups)
    return banner() + """
#pragma once

#include <array>

#include <juce_core/juce_core.h>

/** Calibration tables of the level-following tape model.

    Built once when the module is loaded and never changed afterwards; every instance shares them and any thread
    (the audio thread included) reads them without locking.
*/

constexpr int tapeModelGroupCount = %d;
constexpr int tapeModelAnchorCount = %d;
constexpr int tapeModelTableCount = tapeModelGroupCount * tapeModelAnchorCount;
constexpr int tapeModelTableSize = %d;

/** The sixteen tables of %d values. Table 4 x group + anchor holds the values of one level anchor of one
    (Formula SW / IPS SW) group, the groups in the order
        %s;
    anchor 0 belongs to the quietest programme level, anchor 3 to the loudest. Indices 0-64 are five dynamic EQ
    bands of 13 settings (index 13 x band + setting, band 0-4), 65-80 the sixteen internal values. */
extern const std::array<juce::Array<float>, tapeModelTableCount> tapeModelTables;

/** Level thresholds T0 > T1 > T2 > T3 in dB of each group (same group order). Anchor 3 belongs to T0 and every
    level above it, anchor 2 to T1, anchor 1 to T2, anchor 0 to T3 and every level below it. */
extern const std::array<std::array<float, tapeModelAnchorCount>, tapeModelGroupCount> tapeModelThresholds;
""" % (NUM_GROUPS, NUM_ANCHORS, NUM_INDICES, NUM_INDICES, order)


def source_text(groups, meanings, tables, thresholds):
    out = [banner(), "\n", '#include "processor/TapeModelTables.h"\n', "\n",
           "// clang-format off\n",
           "const std::array<juce::Array<float>, tapeModelTableCount> tapeModelTables {{\n"]
    index_width = len(str(NUM_INDICES - 1))
    for t, table in enumerate(tables):
        group, anchor = divmod(t, NUM_ANCHORS)
        literals = [cpp_float(v) + "," for v in table]
        width = max(len(s) for s in literals)
        out.append("    // table %d: %s, anchor %d\n" % (t, group_label(groups[group]), anchor))
        out.append("    juce::Array<float> {\n")
        for i, literal in enumerate(literals):
            out.append("        %s // %s %s\n" % (literal.ljust(width), str(i).ljust(index_width), meanings[i]))
        out.append("    },\n")
    out.append("}};\n\n")

    out.append("const std::array<std::array<float, tapeModelAnchorCount>, tapeModelGroupCount>"
               " tapeModelThresholds {{\n")
    for name, t in zip(groups, thresholds):
        literals = ", ".join(cpp_float(v) for v in t)
        out.append("    {{ %s }}, // %s: T0, T1, T2, T3 (dB)\n" % (literals, group_label(name)))
    out.append("}};\n")
    out.append("// clang-format on\n")
    return "".join(out)


def main():
    parser = argparse.ArgumentParser(description="Writes TapeModelTables.h/.cpp from the calibration tables document.")
    parser.add_argument("document", help="markdown document holding the calibration tables")
    parser.add_argument("--out-dir", default=DEFAULT_OUT_DIR, help="output folder (default: source/processor)")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--checksum", action="store_true", help="print the checksum of the 16 x 81 values and exit")
    mode.add_argument("--check", action="store_true", help="compare with the files in the output folder, write nothing")
    args = parser.parse_args()

    try:
        groups, meanings, tables, thresholds = read_document(args.document)
    except (TableError, OSError) as e:
        print("error: %s" % e, file=sys.stderr)
        return 2

    if args.checksum:
        print("0x%016X" % checksum(tables))
        return 0

    files = {
        "TapeModelTables.h": header_text(groups),
        "TapeModelTables.cpp": source_text(groups, meanings, tables, thresholds),
    }

    status = 0
    for name, text in sorted(files.items()):
        path = os.path.join(args.out_dir, name)
        if args.check:
            try:
                with open(path, encoding="utf-8", newline="") as f:
                    same = f.read() == text
            except OSError:
                same = False
            if not same:
                print("%s is not up to date" % path, file=sys.stderr)
                status = 1
        else:
            with open(path, "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
    return status


if __name__ == "__main__":
    sys.exit(main())
