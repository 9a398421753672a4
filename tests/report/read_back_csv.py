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
        {"Attempt", "Attempts", "Score", "Maximum", "Wrong prefix/suffix answers",
         "Wrong part-of-speech answers", "Words reached", "Words in the list"},
        ["Student", "Section", "Attempt", "Attempts", "Date", "Time", "Score", "Maximum",
         "Wrong prefix/suffix answers", "Wrong part-of-speech answers", "Words missed", "File",
         "Words reached", "Words in the list", "Unfinished", "Ending", "List"])
    by_name = {row[0]: row for row in students}
    # Names exactly as the students typed them, decoded from the program's character set.
    assert '"><script>' in by_name, sorted(by_name)
    assert "Zoë" in by_name, sorted(by_name)
    assert "'=1+2" in by_name, "the formula guard is missing"
    assert by_name["EVA"][6] == "-3", by_name["EVA"]
    assert [row[2] for row in students if row[0] == "MARIA"] == ["1", "2"]
    # carl pressed F10 during word 10: marked, with how far he got.
    assert by_name["carl"][12:16] == ["10", "48", "stopped at word 10 of 48, saved before the end",
                                      "saved before the end"], by_name["carl"]
    assert by_name["ANNA"][14] == "" and by_name["ANNA"][15] == "finished", by_name["ANNA"]
    for row in students:
        year, month, day = row[4].split("-")
        assert len(year) == 4 and len(month) == 2 and len(day) == 2, row

    header, words = check(
        f"{folder}/class-words.csv",
        {"Number", "Missed the prefix/suffix question", "Missed the part-of-speech question",
         "Missed either", "Share who missed it (%)", "Students who reached it",
         "Wrong prefix/suffix answers", "Wrong part-of-speech answers", "Facility index",
         "Right first time, prefix/suffix", "Students asked the part-of-speech question",
         "Right first time, part of speech", "Students who gave it",
         "Students whose replies were kept"},
        ["Number", "Word", "Missed the prefix/suffix question", "Missed the part-of-speech question",
         "Missed either", "Share who missed it (%)", "Students who reached it",
         "Wrong prefix/suffix answers", "Wrong part-of-speech answers", "Facility index",
         "Right first time, prefix/suffix", "Students asked the part-of-speech question",
         "Right first time, part of speech", "Most common wrong answer", "Students who gave it",
         "Students whose replies were kept", "List"])
    assert sorted(int(row[0]) for row in words) == list(range(1, 49)), "not one row per word"
    facility = [float(row[9]) for row in words]
    assert facility == sorted(facility), "not the words that need teaching first at the top"
    assert words[0][1] == "UNHAPPY", words[0]
    # A share of the students who reached the word: ARTIST was missed by 1 of the 10.
    artist = next(row for row in words if row[1] == "ARTIST")
    assert (artist[4], artist[5], artist[6]) == ("1", "10.0", "10"), artist

    header, averages = check(
        f"{folder}/class-averages.csv", {"Students", "Mean score", "Median score", "Maximum"},
        ["List", "Section", "Students", "Mean score", "Median score", "Maximum"])
    assert averages[0][1:3] == ["", "12"], averages[0]
    assert [row[1] for row in averages[1:]] == ["OPA", "OPB", "OPC", "OPD", "OPE"], averages
    print(f"read back {len(students)} student rows and {len(words)} word rows")


if __name__ == "__main__":
    main(sys.argv[1])
