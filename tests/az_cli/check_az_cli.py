#!/usr/bin/env python3
"""Runs every argument list of the az contract through an installed az, offline, and checks
that its parser takes them.

Each row runs signed out, with AZURE_CONFIG_DIR in a temporary folder and the row's own standard
input (empty for most), so nothing reaches a tenant: a row the parser accepts ends with az asking for a sign-in (the sign-in row itself
fails on the network instead, the sign-out row finds no account). The graph dialect must never
meet an argument error. The classic dialect's rejections on the release at hand are listed
below as known, so that a new release that changes them is noticed.

usage: check_az_cli.py AZ_ROWS_PROGRAM
"""

import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile

# Rows of the classic dialect that today's releases refuse while parsing (Debian 12's 2.45):
# Microsoft Graph's application has no --available-to-other-tenants, --homepage or --reply-urls.
KNOWN_CLASSIC_REJECTIONS = {"app create", "app address update"}

ARGUMENT_ERRORS = ("unrecognized arguments", "the following arguments are required",
                   "is misspelled or not recognized", "invalid choice", "expected one argument")
NEEDS_SIGN_IN = "Please run 'az login'"


def run_row(row, config_dir):
    env = dict(os.environ, AZURE_CONFIG_DIR=config_dir, AZURE_CORE_COLLECT_TELEMETRY="false",
               AZURE_CORE_NO_COLOR="true", AZURE_CORE_ONLY_SHOW_ERRORS="false")
    try:
        done = subprocess.run(["az", *row["args"]], env=env, input=row.get("input", ""), capture_output=True,
                              text=True, timeout=180)
    except subprocess.TimeoutExpired:
        return row, None, "timed out after 180 s"
    return row, done.returncode, done.stderr


def verdict(row, code, err):
    """What is wrong with this row's outcome, or None."""
    if code is None:
        return err
    refused = code == 2 or any(text in err for text in ARGUMENT_ERRORS)
    known = row["dialect"] == "classic" and row["row"] in KNOWN_CLASSIC_REJECTIONS
    if refused and not known:
        return "the parser refused it"
    if known:
        return None if refused else "accepted now, though listed as a known rejection: update the list"
    if row["row"] == "sign-in":
        return None  # parsed; offline, it fails on the network
    if row["row"] == "sign-out":
        return None if "no active accounts" in err else "unexpected answer"
    if row["row"] == "version":
        return None if code == 0 else "az version failed"  # the one row that needs no account
    if row["row"] == "subscription list":
        # Lists the cached subscriptions: none signed out, which az only warns about.
        return None if code == 0 and 'Please run "az login"' in err else "did not list the (no) subscriptions"
    return None if NEEDS_SIGN_IN in err else "parsed, but did not ask for a sign-in"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory(prefix="quenda-az-check-") as folder:
        for name, text in (("template.json", '{"$schema": "https://schema.management.azure.com/schemas/2019-04-01/'
                                             'deploymentTemplate.json#", "contentVersion": "1.0.0.0", "resources": []}'),
                           ("parameters.json", '{"$schema": "https://schema.management.azure.com/schemas/2019-04-01/'
                                               'deploymentParameters.json#", "contentVersion": "1.0.0.0", '
                                               '"parameters": {}}')):
            with open(os.path.join(folder, name), "w") as out:
                out.write(text)
        listing = subprocess.run([sys.argv[1], folder], capture_output=True, text=True, check=True).stdout
        rows = [json.loads(line) for line in listing.splitlines()]
        config_dir = os.path.join(folder, "az-config")
        os.mkdir(config_dir)
        version = subprocess.run(["az", "version", "--output", "tsv", "--query", '"azure-cli"'],
                                 env=dict(os.environ, AZURE_CONFIG_DIR=config_dir), capture_output=True,
                                 text=True).stdout.strip()
        print(f"az {version or '(version unknown)'}: {len(rows)} rows")
        failures = 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            for row, code, err in pool.map(lambda r: run_row(r, config_dir), rows):
                problem = verdict(row, code, err)
                mark = "ok  " if problem is None else "FAIL"
                print(f"{mark} {row['dialect']:8} {row['row']:36} exit {code}"
                      + ("" if problem is None else f": {problem}"))
                if problem is not None:
                    failures += 1
                    first_error = next((l for l in err.splitlines() if l.startswith("ERROR")), err.strip()[:200])
                    print(f"       az {' '.join(row['args'])}\n       {first_error}")
        if failures:
            sys.exit(f"{failures} row(s) failed the check")
        print("every graph row was accepted; the classic rejections are the known ones")


if __name__ == "__main__":
    main()
