#!/usr/bin/python3
# Reads the workbook's sessions sheet as README tells a pandas user to, and as pandas does without
# dtype; prints the codes of each reading on a line.
import sys

import pandas as pd

told = pd.read_excel(sys.argv[1], sheet_name="sessions", dtype={"code": str})
bare = pd.read_excel(sys.argv[1], sheet_name="sessions")
print(" ".join(told["code"]))
print(" ".join(str(c) for c in bare["code"]))
