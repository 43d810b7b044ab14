#!/usr/bin/env bash
# Installs the Debian packages the Python package is built and tested with, when Debian's
# interpreter (/usr/bin/python3) lacks one of them: its headers, pybind11, numpy, scikit-learn,
# pandas, pytest, dask's distributed scheduler, matplotlib for the example, and venv.
set -euo pipefail
cd -- "$(dirname -- "$0")/.."
python=/usr/bin/python3
packages=()
check() {  # check PYTHON-TEST PACKAGE...
    if ! [ -x "$python" ] || ! "$python" -c "$1" >/dev/null 2>&1; then
        shift
        packages+=("$@")
    fi
}
check "import sysconfig, os; assert os.path.exists(os.path.join(sysconfig.get_paths()['include'], 'Python.h'))" python3-dev
check "import pybind11" python3-pybind11 pybind11-dev
check "import numpy" python3-numpy
check "import sklearn" python3-sklearn
check "import pandas" python3-pandas
check "import pytest" python3-pytest
check "import distributed" python3-distributed
check "import matplotlib" python3-matplotlib
check "import ensurepip, venv" python3-venv
check "import setuptools, wheel" python3-setuptools python3-wheel
if [ ${#packages[@]} -gt 0 ]; then
    tools/install-package.sh "${packages[@]}"
fi
