#!/usr/bin/env python3
"""Runs every shell example of one document as a reader would, from the repository's folder.

Each fenced block names its language. A block of `sh` is run with bash, the blocks of one document
one after another in one fresh folder that holds `build` (the build folder), so that a later block
finds the files an earlier one wrote. A marker on the line before a block's fence changes that:

  <!-- not run by the tests: REASON -->   the block is left out, for the reason given
  <!-- the file NAME -->                  the block is the content of NAME in that folder

A block without a language, or of a language that is neither a shell's nor one of the data and
output ones below, fails the test, so that no command hides from it. The environment holds no
ISC_USER or ISC_PASSWORD: an example that needs credentials says how it gets them.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SHELL_LANGUAGES = {"sh", "bash", "shell"}
# What the documents show that is not a command: output, and files' contents.
DATA_LANGUAGES = {"text", "json", "ini", "toml", "csv"}
# A list item's block is indented with it.
FENCE = re.compile(r"^(?P<indent>[ \t]*)(?P<fence>`{3,}|~{3,})(?P<info>.*)$")
NOT_RUN = re.compile(r"^<!-- not run by the tests: (?P<reason>\S.*) -->$")
# A plain name in the block's folder, not one of its own entries.
FILE = re.compile(r"^<!-- the file (?P<name>\w[\w.-]*) -->$")
BLOCK_TIMEOUT_S = 900


class Block:
    def __init__(self, line, language, marker, text):
        self.line = line
        self.language = language
        self.marker = marker
        self.text = text


def read_blocks(path):
    """The document's fenced blocks with their language and the marker line before each."""
    blocks = []
    lines = open(path, encoding="utf-8").read().split("\n")
    index = 0
    while index < len(lines):
        opening = FENCE.match(lines[index])
        if not opening:
            index += 1
            continue
        fence = opening.group("fence")
        indent = len(opening.group("indent"))
        opened_at = index + 1
        language = opening.group("info").strip().split(" ")[0].lower()
        marker = lines[index - 1].strip() if index > 0 else ""
        body = []
        index += 1
        while index < len(lines):
            line = lines[index].strip()
            if line.startswith(fence) and line.strip(fence[0]) == "":
                break
            # The fence's own indentation is the block's margin; whatever lies beyond it is the block's.
            line = lines[index]
            margin = len(line) - len(line.lstrip(" \t"))
            body.append(line[min(indent, margin):])
            index += 1
        if index == len(lines):
            raise SystemExit(f"{path}: the block at line {opened_at} is never closed")
        blocks.append(Block(opened_at, language, marker, "\n".join(body) + "\n"))
        index += 1
    return blocks


def reader_environment():
    environment = dict(os.environ)
    for name in ("ISC_USER", "ISC_PASSWORD"):
        environment.pop(name, None)
    return environment


def run_document(document, build_dir, show):
    failures = []
    blocks = read_blocks(document)
    name = os.path.basename(document)
    folder = tempfile.mkdtemp(prefix="document-examples.")
    try:
        os.symlink(os.path.abspath(build_dir), os.path.join(folder, "build"))
        for block in blocks:
            where = f"{name}:{block.line}"
            if block.language not in SHELL_LANGUAGES | DATA_LANGUAGES:
                failures.append(f"{where}: a block of language \"{block.language}\"; mark commands sh and "
                                "output text")
                continue
            file_marker = FILE.match(block.marker)
            if file_marker:
                file_name = file_marker.group("name")
                if file_name == "build":
                    failures.append(f"{where}: the file {file_name} would replace the build folder's link")
                    break
                with open(os.path.join(folder, file_name), "w", encoding="utf-8") as f:
                    f.write(block.text)
                print(f"{where}: written as {file_name}")
                continue
            if block.language not in SHELL_LANGUAGES:
                continue
            skipped = NOT_RUN.match(block.marker)
            if skipped:
                print(f"{where}: not run: {skipped.group('reason')}")
                continue
            started = time.monotonic()
            # A session of its own, so that a block still running at the time-out goes with all it started.
            with subprocess.Popen(["bash", "-e", "-o", "pipefail", "-c", block.text], cwd=folder,
                                  env=reader_environment(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True, start_new_session=True) as shell:
                try:
                    stdout, stderr = shell.communicate(timeout=BLOCK_TIMEOUT_S)
                except subprocess.TimeoutExpired:
                    os.killpg(shell.pid, signal.SIGKILL)
                    shell.communicate()
                    failures.append(f"{where}: still running after {BLOCK_TIMEOUT_S} s:\n{block.text}")
                    break
            finished = subprocess.CompletedProcess(shell.args, shell.returncode, stdout, stderr)
            print(f"{where}: exit {finished.returncode} in {time.monotonic() - started:.1f} s")
            if show:
                print(block.text + "--- standard output\n" + finished.stdout + "--- standard error\n"
                      + finished.stderr)
            if finished.returncode != 0:
                failures.append(f"{where}: exit {finished.returncode} from\n{block.text}"
                                f"standard output:\n{finished.stdout}standard error:\n{finished.stderr}")
                # A later block may need what this one should have made.
                break
    finally:
        shutil.rmtree(folder)
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("document", help="a Markdown file")
    parser.add_argument("--build-dir", required=True, help="the build folder the examples call build/")
    parser.add_argument("--show", action="store_true", help="print each block's output")
    arguments = parser.parse_args()
    failures = run_document(arguments.document, arguments.build_dir, arguments.show)
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
