"""The layer check holds on the tree and fails, naming the file and the include, on each kind of bad include.
Run by ctest as layering_check_fails: CheckLayersTest.py <repository root>. Each case works on a copy of render/
in a temporary folder, with one include added."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else ".").resolve()
CHECK = ROOT / "scripts" / "check_layers.py"


def run_check(root):
    result = subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)
    return result.returncode, result.stdout


class LayerCheck(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.folder.name)
        shutil.copytree(ROOT / "render", self.root / "render", ignore=shutil.ignore_patterns("shaders"))

    def tearDown(self):
        self.folder.cleanup()

    def add_include(self, source, include):
        path = self.root / source
        lines = path.read_text(encoding="utf-8").splitlines(keepends=True)
        # After the file's first include, where a real one would go.
        at = next(n for n, line in enumerate(lines) if line.startswith("#include")) + 1
        lines.insert(at, f'#include "{include}"\n')
        path.write_text("".join(lines), encoding="utf-8")
        return at + 1

    def assert_fails_on(self, source, include, written=None):
        line = self.add_include(source, include)
        status, output = run_check(self.root)
        self.assertEqual(status, 1, output)
        self.assertIn(f'{source}:{line}: ', output)
        self.assertIn(f'"{written or include}"', output)

    def test_the_copied_tree_holds(self):
        status, output = run_check(self.root)
        self.assertEqual(status, 0, output)
        self.assertIn("layering holds", output)

    def test_vulkan_including_a_twin_fails(self):
        self.assert_fails_on("render/vulkan/GPUBuffer.cpp", "render/RenderWorld.h")

    def test_vulkan_including_frame_recording_fails(self):
        self.assert_fails_on("render/vulkan/GPUCommandBuffer.h", "render/frame/RenderContext.h")

    def test_vulkan_including_a_declared_frame_interface_fails(self):
        self.assert_fails_on("render/vulkan/RenderTexture.cpp", "render/RenderingThreadManager.h")

    def test_frame_including_an_undeclared_twin_fails(self):
        self.assert_fails_on("render/frame/FullscreenPass.cpp", "render/RenderMaterial.h")

    def test_a_relative_include_counts_as_the_file_it_reaches(self):
        self.assert_fails_on("render/frame/PostEffectChain.cpp", "../RenderNode.h")

    def test_frame_including_a_declared_twin_holds(self):
        self.add_include("render/frame/FullscreenPass.cpp", "render/RenderCamera.h")
        status, output = run_check(self.root)
        self.assertEqual(status, 0, output)

    def test_a_declared_interface_that_is_gone_fails(self):
        (self.root / "render" / "RenderPostEffect.h").unlink()
        status, output = run_check(self.root)
        self.assertEqual(status, 1, output)
        self.assertIn('declared frame interface "render/RenderPostEffect.h" is no twin header', output)

    def test_a_declared_interface_no_frame_file_uses_fails(self):
        for source in (self.root / "render" / "frame").glob("*.cpp"):
            text = source.read_text(encoding="utf-8")
            source.write_text(text.replace('#include "render/RenderPostEffect.h"\n', ""), encoding="utf-8")
        status, output = run_check(self.root)
        self.assertEqual(status, 1, output)
        self.assertIn('"render/RenderPostEffect.h" is included by no frame file', output)


if __name__ == "__main__":
    unittest.main()
