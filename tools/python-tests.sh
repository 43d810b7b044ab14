#!/usr/bin/env bash
# Runs tests of the Python package in a virtual environment of their own, as a user who installed
# the package meets it: tools/python-tests.sh STAGE PYTHON [PYTEST-ARGUMENTS...]
#
# STAGE is the build folder's python/ (the package staged by the build, module included), PYTHON
# the interpreter the module was built for. The environment is made with the system's site
# packages (numpy, scikit-learn, pytest, dask from Debian), the staged package is copied into it,
# pytest runs there on the remaining arguments, and the environment is removed afterwards.
set -euo pipefail
stage=$1
python=$2
shift 2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-python.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
"$python" -m venv --system-site-packages --without-pip "$scratch/venv"
site=$("$scratch/venv/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])')
cp -R -- "$stage/ruvo" "$site/"
cd -- "$scratch"
# No bytecode caches next to the test files in the source tree.
PYTHONDONTWRITEBYTECODE=1 "$scratch/venv/bin/python" -m pytest -q -p no:cacheprovider "$@"
