#!/usr/bin/python3
# Prints every cell of a workbook as openpyxl reads it, one a line, "SHEET ROW COLUMN TYPE VALUE" with
# tabs between: COLUMN the name in the sheet's first row, TYPE openpyxl's (n number, s text, d date and
# time, f formula). A first line per sheet, "SHEET freeze CELL", tells where its panes are frozen.
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
for sheet in book.worksheets:
    print(f"{sheet.title}\tfreeze\t{sheet.freeze_panes}")
    names = [cell.value for cell in sheet[1]]
    for row in sheet.iter_rows(min_row=2):
        for name, cell in zip(names, row):
            if cell.value is None:
                continue
            value = cell.value.isoformat(sep=" ") if cell.data_type == "d" else cell.value
            print(f"{sheet.title}\t{cell.row}\t{name}\t{cell.data_type}\t{value}")
