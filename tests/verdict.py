"""The closing lines of every standalone test script: each failure, then one
line with what was checked and PASS, FAIL or SKIPPED."""

# The exit status that CTest reports as skipped (SKIP_RETURN_CODE).
SKIPPED = 77


def finish(name, checked, failures, shown=None, skipped=()):
    """Prints the failures (the first `shown` of them, if given), the checks
    left out for want of a tool, and the verdict line; returns the script's
    exit status. A test that left out a check and found nothing wrong is
    skipped, not passed: it did not check everything it stands for."""
    for failure in failures[:shown]:
        print(failure)
    for check in skipped:
        print(f"left out: {check}")
    verdict = "FAIL" if failures else "SKIPPED" if skipped else "PASS"
    print(f"{name}: {checked} -> {verdict}")
    return 1 if failures else SKIPPED if skipped else 0
