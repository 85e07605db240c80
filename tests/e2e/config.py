"""Paths the test run is given: the binaries under test and a folder for pictures."""

import argparse
import os
import sys
import unittest

COMC = None
UNIT = None
ARTIFACTS = None


def main():
    global COMC, UNIT, ARTIFACTS
    parser = argparse.ArgumentParser()
    parser.add_argument("--comc", help="the panel binary")
    parser.add_argument("--unit", help="the comc-unit binary")
    parser.add_argument("--artifacts", help="folder for screenshots", default=".")
    options, rest = parser.parse_known_args()
    COMC, UNIT, ARTIFACTS = options.comc, options.unit, options.artifacts
    os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main(module="__main__", argv=[sys.argv[0], "-v", *rest])
