"""The command line of every Windows test program: the paths it needs, then
unittest's own options."""
import argparse
import os
import sys
import unittest


def parse_paths(*names):
    """Returns the absolute paths given as --NAME for each of `names`, and the
    arguments left for unittest."""
    parser = argparse.ArgumentParser()
    for name in names:
        parser.add_argument(f"--{name}", required=True)
    args, rest = parser.parse_known_args()
    return [os.path.abspath(getattr(args, name)) for name in names], rest


def run_tests(rest):
    unittest.main(module="__main__", argv=[sys.argv[0], "-v", *rest])
