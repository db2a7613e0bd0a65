#!/usr/bin/python3
# Prints a sessions table as pandas reads it, as the README tells a pandas user to but with every value
# as text: JSON, {"columns": [...], "rows": [[...], ...]}, or {"error": "..."} if pandas refuses it.
import json
import sys

import pandas as pd

try:
    d = pd.read_csv(sys.argv[1], dtype=str, keep_default_na=False, encoding="utf-8")
    print(json.dumps({"columns": list(d.columns), "rows": d.values.tolist()}, ensure_ascii=False))
except Exception as e:
    print(json.dumps({"error": str(e)}))
