#!/usr/bin/env python3
"""Runs clang's thread-safety analysis over the program's own sources.

Every translation unit of src/, shell/, platform/, app-config/, app/ and
tests/support in <build>/compile_commands.json is compiled again with
clang++ -fsyntax-only -Wthread-safety -Werror=thread-safety (no code is
generated), so a member GUARDED_BY a mutex that is touched without it, or a
function that REQUIRES a lock called without it, fails the check.
Usage: check_thread_safety.py <build folder> [clang++]
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

OWN = ('src/', 'shell/', 'platform/', 'app-config/', 'app/', 'tests/support/')


def command_for(entry, clang):
    args = entry.get('arguments') or shlex.split(entry['command'])
    out = [clang]
    skip = False
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a in ('-o', '-MF', '-MT', '-MQ'):
            skip = True
            continue
        if a in ('-c', '-MD', '-MMD') or a.startswith(('-W', '-fdiagnostics')):
            continue
        out.append('-std=c++2b' if a == '-std=c++23' else a)
    # Clang 16 to 18 hide libstdc++'s std::expected behind an old concepts level.
    out += ['-fsyntax-only', '-Wthread-safety', '-Werror=thread-safety', '-Wno-unknown-warning-option',
            '-U__cpp_concepts', '-D__cpp_concepts=202002L']
    return out


def main(build, clang):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    entries = json.load(open(os.path.join(build, 'compile_commands.json')))
    own = [e for e in entries
           if os.path.relpath(e['file'], root).startswith(OWN) and e['file'].endswith(('.cpp', '.cc'))]

    def check(entry):
        r = subprocess.run(command_for(entry, clang), cwd=entry['directory'], capture_output=True, text=True)
        return entry['file'], r.returncode, r.stderr

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        for file, code, err in pool.map(check, own):
            if code != 0:
                failed += 1
                print(f'== {os.path.relpath(file, root)}\n{err}')
    print(f'{len(own)} translation units checked, {failed} failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else 'build', sys.argv[2] if len(sys.argv) > 2 else 'clang++-16'))
