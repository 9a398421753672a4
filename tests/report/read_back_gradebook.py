#!/usr/bin/env python3
"""Reads the gradebook files back with Python's own CSV reader, cell by cell, as the school
platform's import would: the layout each platform documents, percentages as numbers, the date
in the file name, and no cell a spreadsheet would take for a formula."""
import csv
import datetime
import sys

FORMULA_STARTS = ("=", "+", "-", "@", "|", "\t", "\r")


def read(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        return list(csv.reader(f, strict=True))


def no_formula(rows, text_columns):
    for row in rows[1:]:
        for column in text_columns:
            assert not row[column].startswith(FORMULA_STARTS), row


def main(folder):
    today = datetime.date.today().isoformat()
    moodle = read(f"{folder}/gradebook-moodle-{today}.csv")
    assert moodle[0] == ["Username", "ID number", "Section", "Built-in words"], moodle[0]
    by_name = {row[0]: row for row in moodle[1:]}
    assert len(moodle) == 13, len(moodle)
    assert by_name["ANNA"] == ["ANNA", "", "OPA", "100.0"], by_name["ANNA"]
    assert by_name["EVA"][3] == "-3.3", by_name["EVA"]       # -3 of 92
    assert by_name["carl"][3] == "19.6", by_name["carl"]     # unfinished, his only attempt
    assert by_name["MARIA"][3] == "98.9", by_name["MARIA"]   # the latest: 91 of 92
    assert "'=1+2" in by_name, sorted(by_name)
    for row in moodle[1:]:
        float(row[3])
    no_formula(moodle, [0, 1, 2])

    canvas = read(f"{folder}/gradebook-canvas-{today}.csv")
    assert canvas[0] == ["Student", "ID", "SIS User ID", "SIS Login ID", "Section",
                         "Built-in words"], canvas[0]
    for row in canvas[1:]:
        assert row[0] == row[3] and row[1] == "" and row[2] == "", row
        float(row[5])
    assert [row[5] for row in canvas[1:]] == [row[3] for row in moodle[1:]]
    no_formula(canvas, [0, 1, 2, 3, 4])

    plain = read(f"{folder}/gradebook-grades-{today}.csv")
    assert plain[0] == ["Student", "Section", "External ID", "List", "Attempt", "Date", "Score",
                        "Maximum", "Percent", "Unfinished"], plain[0]
    best = {row[0]: row for row in plain[1:]}
    # --best: MARIA's better attempt, all of them best.
    assert best["MARIA"][4:9] == ["best", "2026-12-22", "91", "92", "98.9"], best["MARIA"]
    assert best["carl"][9] == "stopped at word 10 of 48, saved before the end", best["carl"]
    for row in plain[1:]:
        datetime.date.fromisoformat(row[5])
        int(row[6]), int(row[7]), float(row[8])
    no_formula(plain, [0, 1, 2, 3, 4, 9])
    print(f"read back {len(moodle) - 1} students in each gradebook file")


if __name__ == "__main__":
    main(sys.argv[1])
