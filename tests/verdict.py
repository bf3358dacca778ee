"""The closing lines of every standalone test script: each failure, then one
line with what was checked and PASS or FAIL."""


def finish(name, checked, failures, shown=None):
    """Prints the failures (the first `shown` of them, if given) and the
    verdict line; returns the script's exit status."""
    for failure in failures[:shown]:
        print(failure)
    print(f"{name}: {checked} -> {'FAIL' if failures else 'PASS'}")
    return 1 if failures else 0
