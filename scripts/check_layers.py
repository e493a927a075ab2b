#!/usr/bin/env python3
"""Fails when the folders' includes do not form layers.

A folder is a module: src/<name> (src/bindings/<name> for the engine
bindings), or a top-level folder (shell, platform, engine, app-config, app,
tests/support, tests/fakes). A module's own tests and test helpers count with it. The
check fails when
  - two or more modules include each other, directly or through others (a
    cycle in the include graph), or
  - a module other than src/startup and app includes a start-up header.
Usage: check_layers.py <source root>
"""
import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
TOP = {'shell', 'platform', 'engine', 'app-config', 'app'}


def module_of_file(path):
    parts = path.split('/')
    if parts[0] == 'src':
        if len(parts) > 3 and parts[1] == 'bindings':
            return 'src/bindings/' + parts[2]
        return 'src/' + parts[1] if len(parts) > 2 else None
    if parts[:2] in (['tests', 'support'], ['tests', 'fakes']):
        return '/'.join(parts[:2])
    return parts[0] if parts[0] in TOP else None


def module_of_include(include, modules):
    parts = include.split('/')
    if len(parts) < 2:
        return None  # a header beside the file
    if parts[:2] in (['tests', 'support'], ['tests', 'fakes']):
        return '/'.join(parts[:2])
    if parts[0] in TOP:
        return parts[0]
    if parts[0] == 'bindings' and len(parts) > 2:
        candidate = 'src/bindings/' + parts[1]
    else:
        candidate = 'src/' + parts[0]
    return candidate if candidate in modules else None


def strongly_connected(graph):
    index, low, stack, on_stack, result = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                result.append(sorted(group))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return result


def main(root):
    files = subprocess.run(['git', '-C', root, 'ls-files', '-co', '--exclude-standard', 'src', 'shell', 'platform',
                            'engine', 'app-config', 'app', 'tests/support', 'tests/fakes'],
                           capture_output=True, text=True, check=True).stdout.split()
    sources = [f for f in files if f.endswith(('.h', '.hpp', '.cpp', '.cc'))]
    modules = {m for m in (module_of_file(f) for f in sources) if m}
    graph, edges, problems = {}, {}, []
    for f in sources:
        mod = module_of_file(f)
        if not mod:
            continue
        try:
            text = open(os.path.join(root, f), errors='replace').read()
        except OSError:
            continue
        for include in INCLUDE.findall(text):
            target = module_of_include(include, modules)
            if include.startswith('startup/') and mod not in ('src/startup', 'app'):
                problems.append(f'{f}: includes start-up ({include}); only app/ may')
            if target and target != mod:
                graph.setdefault(mod, set()).add(target)
                edges.setdefault((mod, target), f'{f} includes "{include}"')
    for group in strongly_connected(graph):
        members = set(group)
        why = [edges[(a, b)] for a in group for b in sorted(graph.get(a, ())) if b in members]
        problems.append('these folders include each other: ' + ', '.join(group) + '\n    ' + '\n    '.join(why))
    for p in problems:
        print(p)
    print(f'{len(modules)} modules, {sum(len(v) for v in graph.values())} include edges, '
          f'{len(problems)} problems')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else '.'))
