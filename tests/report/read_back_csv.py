#!/usr/bin/env python3
"""Reads the report's two spreadsheet files with Python's own CSV reader, as a spreadsheet
would, and checks every cell: one header, the same number of cells in every row, whole numbers
where numbers belong, and no text cell that a spreadsheet would take for a formula."""
import csv
import sys

FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")


def read(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        rows = list(csv.reader(f, strict=True))
    with open(path, "rb") as f:
        raw = f.read()
    assert raw.startswith(b"\xef\xbb\xbf"), f"{path}: no UTF-8 byte-order mark"
    assert raw.endswith(b"\r\n"), f"{path}: the last row has no CR LF"
    assert b"\n" not in raw.replace(b"\r\n", b""), f"{path}: a line end that is not CR LF"
    assert rows, f"{path}: empty"
    width = len(rows[0])
    for number, row in enumerate(rows, 1):
        assert len(row) == width, f"{path} row {number}: {len(row)} cells, not {width}"
    return rows


def check(path, numeric_columns, expected_header):
    rows = read(path)
    header, body = rows[0], rows[1:]
    assert header == expected_header, f"{path}: header {header}"
    for number, row in enumerate(body, 2):
        for column, cell in enumerate(row):
            if header[column] in numeric_columns:
                float(cell)  # a number, negative ones included
            else:
                assert not cell.startswith(FORMULA_STARTS), \
                    f"{path} row {number}, {header[column]}: {cell!r} would be a formula"
    return header, body


def main(folder):
    header, students = check(
        f"{folder}/class-students.csv",
        {"Attempt", "Attempts", "Score", "Maximum", "Wrong prefix/suffix answers", "Wrong part-of-speech answers"},
        ["Student", "Section", "Attempt", "Attempts", "Date", "Time", "Score", "Maximum",
         "Wrong prefix/suffix answers", "Wrong part-of-speech answers", "Words missed", "File"])
    by_name = {row[0]: row for row in students}
    # Names exactly as the students typed them, decoded from the program's character set.
    assert '"><script>' in by_name, sorted(by_name)
    assert "Zoë" in by_name, sorted(by_name)
    assert "'=1+2" in by_name, "the formula guard is missing"
    assert by_name["EVA"][6] == "-3", by_name["EVA"]
    assert [row[2] for row in students if row[0] == "MARIA"] == ["1", "2"]
    for row in students:
        year, month, day = row[4].split("-")
        assert len(year) == 4 and len(month) == 2 and len(day) == 2, row

    header, words = check(
        f"{folder}/class-words.csv",
        {"Number", "Missed the prefix/suffix question", "Missed the part-of-speech question",
         "Missed either", "Share of class (%)", "Students who reached it",
         "Wrong prefix/suffix answers", "Wrong part-of-speech answers"},
        ["Number", "Word", "Missed the prefix/suffix question", "Missed the part-of-speech question",
         "Missed either", "Share of class (%)", "Students who reached it",
         "Wrong prefix/suffix answers", "Wrong part-of-speech answers"])
    assert sorted(int(row[0]) for row in words) == list(range(1, 49)), "not one row per word"
    missed = [int(row[4]) for row in words]
    assert missed == sorted(missed, reverse=True), "not most missed first"
    assert words[0][1] == "UNHAPPY", words[0]
    print(f"read back {len(students)} student rows and {len(words)} word rows")


if __name__ == "__main__":
    main(sys.argv[1])
