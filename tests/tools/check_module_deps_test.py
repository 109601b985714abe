#!/usr/bin/env python3
"""tools/check-module-deps over small made-up trees: what it must report and what it must let pass."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'check-module-deps')


class Tree:
    """A source tree of modules under src/ (and tests under tests/), with the build files
    the configure step would write for it. Each module is one .h and one .cpp; `public` and
    `private` are the names of the modules (or Qt6::X) it links."""

    def __init__(self, folder):
        self.root = os.path.join(folder, 'tree')
        self.build = os.path.join(folder, 'build')
        self.qt = os.path.join(folder, 'qt6')
        for module, header in (('QtCore', 'QString'), ('QtWidgets', 'QWidget')):
            os.makedirs(os.path.join(self.qt, module))
            open(os.path.join(self.qt, module, header), 'w').close()
        os.makedirs(self.build)
        self.targets = []

    def write(self, path, includes):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w') as f:
            f.write('#pragma once\n' if path.endswith('.h') else '')
            for include in includes:
                f.write(f'#include {include}\n')
        return full

    def module(self, name, public=(), private=(), header=(), source=(), under='src'):
        folder = os.path.join(under, name)
        stem = name.capitalize()
        sources = [self.write(f'{folder}/{stem}.h', header), self.write(f'{folder}/{stem}.cpp', source)]
        links = [self.name(n) for n in (*public, *private)]
        self.targets.append({'name': self.name(name), 'type': 'STATIC_LIBRARY' if under == 'src' else 'EXECUTABLE',
                             'dir': os.path.join(self.root, folder), 'links': links,
                             'public': [self.name(n) for n in public], 'sources': sources})

    @staticmethod
    def name(n):
        return n if n.startswith('Qt6::') else 'vesk_' + n

    def check(self):
        commands = []
        for t in self.targets:
            qt_flags = f'-isystem {self.qt} -isystem {self.qt}/QtCore'
            if 'Qt6::Widgets' in t['links']:
                qt_flags += f' -isystem {self.qt}/QtWidgets'
            for s in t['sources']:
                if s.endswith('.cpp'):
                    commands.append({'directory': self.build, 'file': s,
                                     'command': f'c++ -I{self.root}/src {qt_flags} '
                                                f'-o CMakeFiles/{t["name"]}.dir/x.cpp.o -c {s}'})
        with open(os.path.join(self.build, 'module-manifest.json'), 'w') as f:
            json.dump(self.targets, f)
        with open(os.path.join(self.build, 'compile_commands.json'), 'w') as f:
            json.dump(commands, f)
        run = subprocess.run([sys.executable, TOOL, self.build, '--source-root', self.root],
                             capture_output=True, text=True)
        return run.returncode, run.stdout


class CheckModuleDeps(unittest.TestCase):
    def tree(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        return Tree(folder.name)

    def test_declared_includes_pass(self):
        t = self.tree()
        t.module('base', public=['Qt6::Core'], header=['<QString>'])
        t.module('ui', public=['base', 'Qt6::Widgets'], header=['"base/Base.h"', '<QWidget>'])
        t.module('app', public=['ui'], private=['base'], source=['"ui/Ui.h"', '"base/Base.h"', '"app/App.h"'])
        # A test sees what it links and what that links publicly, and so on.
        t.module('apptest', private=['app'], source=['"app/App.h"', '"ui/Ui.h"', '"base/Base.h"'], under='tests')
        code, out = t.check()
        self.assertEqual((code, out), (0, 'check-module-deps: 3 modules, 3 includes between them, all declared\n'))

    def test_each_broken_rule_is_reported_where_it_is_broken(self):
        cases = [
            ('an include of a module not linked',
             lambda t: (t.module('base'), t.module('app', source=['"base/Base.h"'])),
             'src/app/App.cpp:1: includes "base/Base.h" of vesk_base, which vesk_app does not link'),
            ('a module reached only through what another links',
             lambda t: (t.module('base'), t.module('ui', public=['base']),
                        t.module('app', private=['ui'], source=['"base/Base.h"'])),
             'src/app/App.cpp:1: includes "base/Base.h" of vesk_base, which vesk_app does not link'),
            ('a header standing on a private link',
             lambda t: (t.module('base'), t.module('app', private=['base'], header=['"base/Base.h"'])),
             'src/app/App.h:2: includes "base/Base.h" of vesk_base, which vesk_app links only privately'),
            ('a Qt header of a Qt module not linked, which the compile cannot even see',
             lambda t: t.module('app', public=['Qt6::Core'], source=['<QWidget>']),
             'src/app/App.cpp:1: includes "QWidget" of Qt6::Widgets, which vesk_app does not link'),
            ('a cycle of declared links',
             lambda t: (t.module('base', private=['app']), t.module('app', private=['base'])),
             'the declared links go round in a cycle: vesk_app -> vesk_base'),
            ('a test including what its links link only privately',
             lambda t: (t.module('base'), t.module('app', private=['base']),
                        t.module('apptest', private=['app'], source=['"base/Base.h"'], under='tests')),
             'tests/apptest/Apptest.cpp:1: includes "base/Base.h" of vesk_base, which vesk_apptest does not link'),
        ]
        for what, build, expected in cases:
            with self.subTest(what):
                t = self.tree()
                build(t)
                code, out = t.check()
                self.assertEqual(code, 1)
                self.assertEqual(out.splitlines(), [expected])


if __name__ == '__main__':
    unittest.main()
