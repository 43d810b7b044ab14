"""Builds and installs the ruvo package from the checkout, offline, with Debian's setuptools:

    python3 -m venv --system-site-packages venv
    venv/bin/pip install --no-index --no-build-isolation ./python

The compiled module is built by the project's own CMake build (the engine and the module
only, in python/build-pip/), for the interpreter that runs this script.
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = HERE / "build-pip"
        subprocess.check_call([
            "cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
            "-DRUVO_BUILD_TESTS=OFF", "-DRUVO_BUILD_BENCH=OFF", "-DRUVO_PYTHON=ON",
            f"-DPython3_EXECUTABLE={sys.executable}",
        ])
        jobs = str(os.cpu_count() or 2)
        subprocess.check_call(["cmake", "--build", str(build), "-j", jobs, "--target",
                               "RuvoPython"])
        built = next((build / "python" / "ruvo").glob("_engine*.so"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    name="ruvo",
    version="1.1.0",
    description="Fuzzy neural networks: scikit-learn estimators over the ruvo engine",
    packages=["ruvo"],
    ext_modules=[CMakeExtension("ruvo._engine")],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    install_requires=["numpy", "scikit-learn"],
    zip_safe=False,
)
