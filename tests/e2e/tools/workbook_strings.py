#!/usr/bin/python3
# Prints every text of a workbook as a spreadsheet shows it, one a line as a JSON string: the shared
# strings and the texts written in the sheets' cells, with their _xHHHH_ escapes decoded, as LibreOffice
# and Excel decode them (openpyxl only takes off _x005F_), so that a control a text would reach a
# spreadsheet with shows as \u001b.
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"

items = []
with zipfile.ZipFile(sys.argv[1]) as book:
    for name in book.namelist():
        if name == "xl/sharedStrings.xml":
            items += ET.fromstring(book.read(name)).iter(MAIN + "si")
        elif name.startswith("xl/worksheets/") and name.endswith(".xml"):
            items += ET.fromstring(book.read(name)).iter(MAIN + "is")
for item in items:
    text = "".join(t.text or "" for t in item.iter(MAIN + "t"))
    shown = re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)
    print(json.dumps(shown, ensure_ascii=False))
