"""Builds the extension erk8._erk8 with the project's CMake (the same flags as every other face,
so the same bits) and packs it with the Python files of bindings/python/erk8."""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
# setuptools' own build and metadata folders: ERK8_SETUP_BUILD, else build-python/ in the tree
# (ignored by git, apart from the CMake build trees build*/ holds).
SETUP_BUILD = Path(os.environ.get("ERK8_SETUP_BUILD", ROOT / "build-python")).resolve()


def project_version():
    """The version of the CMake project, which is also the C++ library's."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(\s*relax\s+VERSION\s+([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    """Configures a build of the module alone for sys.executable and copies the module out."""

    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DRELAX_PYTHON=ON", "-DRELAX_TESTS=OFF", "-DRELAX_BENCH=OFF",
                        f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        subprocess.run(["cmake", "--build", str(build), "--target", "erk8_python", "-j", jobs],
                       check=True)
        built = next((build / "bindings/python/module/erk8").glob("_erk8*.so"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


SETUP_BUILD.mkdir(parents=True, exist_ok=True)
setup(
    options={"build": {"build_base": str(SETUP_BUILD)}, "egg_info": {"egg_base": str(SETUP_BUILD)}},
    version=project_version(),
    packages=["erk8"],
    package_dir={"erk8": "bindings/python/erk8"},
    package_data={"erk8": ["py.typed", "*.pyi"]},
    ext_modules=[Extension("erk8._erk8", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
