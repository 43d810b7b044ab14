"""The Python package against the engine and the programs, on the same network and rows:

    /usr/bin/python3 bench/python_bench.py BUILD_DIR

(with the package importable: BUILD_DIR/python on PYTHONPATH or installed in a venv).

1. predict: rows per second of FuzzyRegressor.predict on 100,000 raw rows (validation, scaling,
   the network, unscaling) against PredictBench, the engine's Network::Predict on the same rows
   already scaled; and the peak memory predict adds, as a multiple of the input array's size
   (the growth of the process's peak resident set, in a fresh process).
2. fit: seconds per training epoch of FuzzyRegressor.fit against TrainRuvo with the same
   network, rows and method (iRprop- on the output error), each timed from the end of its first
   epoch to the end of its last (TrainRuvo's curve file, the fit's epoch lines).
"""

import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import ruvo

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
bin_dir = build / "src" / "apps"


def rows(n, seed=0):
    rng = np.random.RandomState(seed)
    X = rng.uniform(0.0, 10.0, size=(n, 4))
    y = np.sin(X[:, 0]) + np.cos(X[:, 1]) * X[:, 2] / 10.0 + 0.05 * X[:, 3]
    return X, y


def write_csv(path, X, y=None):
    table = X if y is None else np.column_stack([X, y])
    names = [f"in{i}" for i in range(X.shape[1])] + ([] if y is None else ["target0"])
    np.savetxt(path, table, delimiter=",", header=",".join(names), comments="", fmt="%.17g")


def predict_bench(folder):
    X, y = rows(2000)
    model = ruvo.FuzzyRegressor(epochs=50, random_state=0).fit(X, y)
    model.save(folder / "model.wgt")
    plain = ruvo.Network.from_text(model.network_.to_text())
    plain.carry(None)
    plain.save(str(folder / "plain.wgt"))
    big, _ = rows(100_000, seed=1)
    scaled = np.empty_like(big)
    for c in range(4):
        lo, hi = model.scaling_.mins[c], model.scaling_.maxs[c]
        scaled[:, c] = (big[:, c] - lo) / (hi - lo)
    write_csv(folder / "scaled.csv", scaled)
    np.save(folder / "big.npy", big)
    # Alternating rounds, the best of each side: the machine's other work slows both alike.
    engine = python = 0.0
    for _ in range(6):
        out = subprocess.run([build / "bench" / "PredictBench", folder / "plain.wgt",
                              folder / "scaled.csv", "5"], check=True, capture_output=True,
                             text=True).stdout.split()
        engine = max(engine, float(out[out.index("rows_per_second") + 1]))
        python = max(python, len(big) / min(timed(lambda: model.predict(big)) for _ in range(5)))
    print(f"predict, {model.network_.rules} rules, 100,000 rows: engine {engine:,.0f} rows/s, "
          f"FuzzyRegressor.predict {python:,.0f} rows/s, ratio {python / engine:.3f}")
    # Peak memory in a fresh process: the growth of the peak resident set during predict.
    # The kernel's peak resident set (VmHWM) is reset just before predict (clear_refs 5).
    probe = (
        "import numpy as np, ruvo, sys\n"
        "def status(key):\n"
        "    for line in open('/proc/self/status'):\n"
        "        if line.startswith(key): return int(line.split()[1]) * 1024\n"
        "m = ruvo.load(sys.argv[1]); X = np.load(sys.argv[2]); m.predict(X[:10])\n"
        "open('/proc/self/clear_refs', 'w').write('5')\n"
        "before = status('VmRSS:')\n"
        "m.predict(X)\n"
        "print((status('VmHWM:') - before) / X.nbytes)\n")
    for n in (100_000, 1_000_000):
        many, _ = rows(n, seed=2)
        np.save(folder / "many.npy", many)
        ratio = float(subprocess.run([sys.executable, "-c", probe, folder / "model.wgt",
                                      folder / "many.npy"], check=True, capture_output=True,
                                     text=True).stdout)
        print(f"predict, {n:,} rows: peak memory added {ratio:.2f} x the input array "
              f"({many.nbytes / 1e6:.1f} MB)")


def timed(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


class Stamps:
    def __init__(self):
        self.times = []

    def write(self, text):
        if text.strip():
            self.times.append(time.perf_counter())

    def flush(self):
        pass


def fit_bench(folder, epochs=100):
    X, y = rows(5000, seed=3)
    scaled_y = (y - y.min()) / (y.max() - y.min())
    scaled_X = X / 10.0
    start = ruvo.FuzzyRegressor(epochs=1, random_state=0).fit(X, y).network_
    start = ruvo.Network.from_text(start.to_text())
    start.carry(None)
    start.save(str(folder / "start.wgt"))
    write_csv(folder / "train.csv", scaled_X, scaled_y)
    (folder / "run.params").write_text(
        f"WeightFile = start.wgt\nTrainingFile = train.csv\nEpochs = {epochs}\n"
        "Algorithm = iRprop-\nObjective = Output\nInitialStep = 0.01\nMaxStep = 0.1\n"
        "CurveFile = curve.csv\nDestinationFile = trained.wgt\n")
    subprocess.run([bin_dir / "TrainRuvo", "run.params"], cwd=folder, check=True,
                   capture_output=True)
    curve = np.loadtxt(folder / "curve.csv", delimiter=",", skiprows=1, usecols=3)
    program = (curve[-1] - curve[0]) / (epochs - 1)
    keywords, _ = ruvo.read_parameter_file(folder / "run.params")
    keywords["init_network"] = str(folder / "start.wgt")
    X_train, y_train, _ = ruvo.load_data(str(folder / "train.csv"), 1)
    stamps = Stamps()
    saved, sys.stdout = sys.stdout, stamps
    try:
        ruvo.FuzzyRegressor(**keywords, verbose=True).fit(X_train, y_train)
    finally:
        sys.stdout = saved
    python = (stamps.times[-1] - stamps.times[0]) / (epochs - 1)
    print(f"fit, {start.rules} rules, 5,000 rows, iRprop-: TrainRuvo {program * 1e3:.3f} ms per "
          f"epoch, FuzzyRegressor.fit {python * 1e3:.3f} ms per epoch, ratio "
          f"{python / program:.3f}")


with tempfile.TemporaryDirectory() as scratch:
    os.chdir(scratch)
    predict_bench(Path(scratch))
    fit_bench(Path(scratch))
