#!/usr/bin/env python3
"""Writes N staff rows as CSV with a header row, for the comparison with an embedded SQL database:
ID (8 digits), NAME (20), CITY (20), STATE (2 letters, one of 50), HIRED (a date), SALARY (10,2), NOTE (30);
about 100 bytes a record in a table. Deterministic; every key appears in random order."""
import random
import sys

STATES = ("AL AK AZ AR CA CO CT DE FL GA HI ID IL IN IA KS KY LA ME MD MA MI MN MS MO MT NE NV NH NJ NM NY NC ND "
          "OH OK OR PA RI SC SD TN TX UT VT VA WA WV WI WY").split()
FIRST = ["Ann", "Bob", "Carla", "Dmitri", "Eve", "Farid", "Gita", "Hugo", "Ines", "Jon", "Kemal", "Lena"]
CITIES = ["Springfield", "Riverton", "Lakeview", "Fairmont", "Oakdale", "Hillcrest", "Brookside", "Maple Hollow"]


def main(path, count):
    rng = random.Random(36)
    with open(path, "w", newline="") as out:
        out.write("ID,NAME,CITY,STATE,HIRED,SALARY,NOTE\n")
        rows = []
        for i in range(1, count + 1):
            name = "%s %06d" % (rng.choice(FIRST), rng.randrange(1000000))
            hired = "%04d-%02d-%02d" % (rng.randrange(1970, 2025), rng.randrange(1, 13), rng.randrange(1, 29))
            salary = "%.2f" % (rng.randrange(2000000, 20000000) / 100.0)
            rows.append("%d,%s,%s,%s,%s,%s,note %d\n" % (i, name, rng.choice(CITIES), rng.choice(STATES), hired,
                                                           salary, rng.randrange(100000)))
            if len(rows) == 10000:
                out.write("".join(rows))
                rows = []
        out.write("".join(rows))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 1000000)
