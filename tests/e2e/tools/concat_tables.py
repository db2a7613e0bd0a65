#!/usr/bin/python3
# Reads sessions tables as the README tells a pandas user to, puts them together and sorts them by the
# registration time; prints the two date-time columns' types, then each row's code and registration time.
import sys

import pandas as pd

tables = [
    pd.read_csv(path, parse_dates=["registration_time", "test_end_time"], dtype={"code": str})
    for path in sys.argv[1:]
]
d = pd.concat(tables, ignore_index=True).sort_values("registration_time")
print(d["registration_time"].dtype, d["test_end_time"].dtype)
for _, row in d.iterrows():
    print(row["code"], row["registration_time"].isoformat(sep=" "))
