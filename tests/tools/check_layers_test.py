#!/usr/bin/env python3
"""The layer check against the real tree, against the real tree with one include turned upward, and
against small trees that show a cycle and a folder missing from the layer list."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..'))
CHECK = os.path.join(ROOT, 'tools', 'check_layers')


def run(root):
    p = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


class LayerCheck(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def test_the_tree_passes(self):
        code, out = run(ROOT)
        self.assertEqual(code, 0, out)

    def test_an_upward_include_in_the_tree_fails(self):
        copy = os.path.join(self.tmp, 'tree')
        shutil.copytree(ROOT, copy, ignore=shutil.ignore_patterns('build', '.git', 'resources', '*.png', '*.ogg'))
        with open(os.path.join(copy, 'base', 'Money.cpp'), 'a', encoding='utf-8') as f:
            f.write('\n#include "service/ServiceShell.h"\n')
        code, out = run(copy)
        self.assertEqual(code, 1, out)
        self.assertIn('base/Money.cpp: includes service/, which lies above base/', out)
        self.assertIn('cycle:', out)

    def test_a_test_may_not_include_above_its_folder(self):
        write(self.tmp, 'cmake/Layers.txt', 'base\nsettings\n')
        write(self.tmp, 'base/A.h', '#pragma once\n')
        write(self.tmp, 'settings/B.h', '#include "base/A.h"\n')
        write(self.tmp, 'tests/base/ATest.cpp', '#include "support/X.h"\n#include "settings/B.h"\n')
        code, out = run(self.tmp)
        self.assertEqual(code, 1, out)
        self.assertIn('tests/base/ATest.cpp: includes settings/', out)
        self.assertNotIn('support', out)

    def test_folders_that_include_each_other_and_unlisted_folders_fail(self):
        write(self.tmp, 'cmake/Layers.txt', '# bottom first\nbase\nsettings\n')
        write(self.tmp, 'base/A.h', '#include "settings/B.h"\n')
        write(self.tmp, 'settings/B.h', '#include "base/A.h"\n')
        write(self.tmp, 'extra/C.cpp', '#include "base/A.h"\n')
        code, out = run(self.tmp)
        self.assertEqual(code, 1, out)
        self.assertIn('base/A.h: includes settings/', out)
        self.assertIn('cycle: base -> settings -> base', out)
        self.assertIn('extra/: a folder of code that is not in cmake/Layers.txt', out)

    def test_a_program_beside_the_server_uses_only_its_floors(self):
        write(self.tmp, 'cmake/Layers.txt', 'platform\nbase\nservice\n\nmanager: platform\n')
        write(self.tmp, 'platform/P.h', '#pragma once\n')
        write(self.tmp, 'base/B.h', '#include "platform/P.h"\n')
        write(self.tmp, 'service/main.cpp', '#include "base/B.h"\n')
        write(self.tmp, 'manager/M.cpp', '#include "platform/P.h"\n#include "manager/M.h"\n')
        write(self.tmp, 'manager/M.h', '#pragma once\n')
        write(self.tmp, 'tests/manager/MTest.cpp', '#include "support/X.h"\n#include "manager/M.h"\n')
        code, out = run(self.tmp)
        self.assertEqual(code, 0, out)
        self.assertIn('1 programs beside them', out)

        write(self.tmp, 'manager/Bad.cpp', '#include "base/B.h"\n')
        write(self.tmp, 'tests/manager/BadTest.cpp', '#include "service/S.h"\n')
        write(self.tmp, 'service/Up.cpp', '#include "manager/M.h"\n')
        code, out = run(self.tmp)
        self.assertEqual(code, 1, out)
        self.assertIn('manager/Bad.cpp: includes base/, which manager/ may not use', out)
        self.assertIn('tests/manager/BadTest.cpp: includes service/, which manager/ may not use', out)
        self.assertIn('service/Up.cpp: includes manager/, a program beside the server', out)

    def test_downward_includes_pass(self):
        write(self.tmp, 'cmake/Layers.txt', 'base\nsettings\nservice\n')
        write(self.tmp, 'base/A.h', '#pragma once\n#include <string>\n')
        write(self.tmp, 'settings/B.h', '#include "base/A.h"\n')
        write(self.tmp, 'service/main.cpp', '#include "settings/B.h"\n#include "base/A.h"\n')
        code, out = run(self.tmp)
        self.assertEqual(code, 0, out)


if __name__ == '__main__':
    unittest.main()
