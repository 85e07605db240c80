#!/usr/bin/env python3
"""Runs the ui/ conformance program (the Win32 backend) in a Wine session of
its own and passes on what it printed and whether every case held.

    run_conformance.py COMC_CONFORMANCE_EXE
"""

import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_session import WineSession  # noqa: E402


def main():
    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="comc-conformance-") as workdir:
        session = WineSession(workdir)
        try:
            code, out, errors = session.run([program], timeout=300,
                                            cwd=os.path.dirname(program))
        finally:
            session.close()
    sys.stdout.write(out)
    if code != 0:
        sys.stdout.write(f"exit code {code}; Wine's standard error:\n{errors[-4000:]}\n")
    # A program that died early prints no summary, whatever its exit code.
    passed = code == 0 and re.search(r"^0 of \d+ cases failed\r?$", out, re.MULTILINE)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
