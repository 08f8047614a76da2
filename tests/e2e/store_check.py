"""Looks into the program's preference store for the end-to-end tests.

  store_check.py STORE count              number of cached answers
  store_check.py STORE snapshot FILE      writes every cached answer to FILE
  store_check.py STORE verify FILE        integrity check, every answer in FILE unchanged,
                                          every cached answer valid JSON
"""
import json
import sqlite3
import sys


def connect(path):
    return sqlite3.connect(path, timeout=10)


def cached(db):
    return dict(db.execute("SELECT key, value FROM prefs WHERE key LIKE 'offline:%'").fetchall())


def main():
    path, command = sys.argv[1], sys.argv[2]
    db = connect(path)
    if command == "count":
        print(len(cached(db)))
        return 0
    if command == "snapshot":
        with open(sys.argv[3], "w") as f:
            json.dump(cached(db), f)
        print(len(cached(db)))
        return 0
    if command == "verify":
        problems = []
        verdict = db.execute("PRAGMA integrity_check").fetchall()
        if verdict != [("ok",)]:
            problems.append("integrity check: %s" % verdict[:3])
        now = cached(db)
        with open(sys.argv[3]) as f:
            before = json.load(f)
        for key, value in before.items():
            if key not in now:
                problems.append("lost: %s" % key)
            elif now[key] != value:
                problems.append("changed: %s" % key)
        for key, value in now.items():
            try:
                json.loads(value)
            except ValueError:
                problems.append("not JSON: %s" % key)
        for p in problems:
            print("store: " + p, file=sys.stderr)
        print("%d cached answers, %d checked against the snapshot" % (len(now), len(before)))
        return 1 if problems else 0
    print("unknown command", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
