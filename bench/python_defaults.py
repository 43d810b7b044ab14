"""Test errors of the default FuzzyRegressor and FuzzyClassifier beside scikit-learn's linear
models, multilayer perceptrons and gradient boosting, on the same split of each data set:

    /usr/bin/python3 bench/python_defaults.py [FANN_DATASETS_DIR]

Regression sets (test RMSE, in the targets' units): the example's Mackey-Glass rows (training
rows against the check rows) and FANN's example sets (Debian's libfann-doc; their own training and
test files). Classification sets (test accuracy): scikit-learn's iris, wine and breast cancer,
split 70/30 with a fixed seed. Every model keeps its defaults (the perceptrons and the linear
models get standardised inputs, which they need); nothing is tuned on the test rows.
"""

import sys
import time
import warnings
from pathlib import Path

import numpy as np
import pandas as pd
from sklearn.datasets import load_breast_cancer, load_iris, load_wine
from sklearn.ensemble import GradientBoostingClassifier, GradientBoostingRegressor
from sklearn.linear_model import LinearRegression, LogisticRegression
from sklearn.model_selection import train_test_split
from sklearn.multioutput import MultiOutputRegressor
from sklearn.neural_network import MLPClassifier, MLPRegressor
from sklearn.pipeline import make_pipeline
from sklearn.preprocessing import StandardScaler

import ruvo

EXAMPLES = Path(__file__).resolve().parents[1] / "examples"
FANN = Path(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/doc/libfann-dev/examples/datasets")
warnings.filterwarnings("ignore")


def read_fann(path):
    """A data file in FANN's format: a line 'rows inputs outputs', then per row a line of inputs
    and a line of outputs."""
    numbers = Path(path).read_text().split()
    rows, inputs, outputs = (int(v) for v in numbers[:3])
    values = np.array(numbers[3:], dtype=float).reshape(rows, inputs + outputs)
    return values[:, :inputs], values[:, inputs:]


def regression_sets():
    train = pd.read_csv(EXAMPLES / "mackey_glass_raw.csv").to_numpy()
    check = pd.read_csv(EXAMPLES / "mackey_glass_raw_check.csv").to_numpy()
    yield "Mackey-Glass", train[:, :-1], train[:, -1], check[:, :-1], check[:, -1]
    for name in ("building", "kin32fm", "abelone", "census-house"):
        train_file = FANN / f"{name}.train"
        if train_file.exists():
            X, y = read_fann(train_file)
            X_test, y_test = read_fann(FANN / f"{name}.test")
            if y.shape[1] == 1:
                y, y_test = y[:, 0], y_test[:, 0]
            yield name, X, y, X_test, y_test


def classification_sets():
    for name, load in (("iris", load_iris), ("wine", load_wine),
                       ("breast cancer", load_breast_cancer)):
        X, y = load(return_X_y=True)
        X, X_test, y, y_test = train_test_split(X, y, test_size=0.3, random_state=0, stratify=y)
        yield name, X, y, X_test, y_test


def rmse(model, X, y, X_test, y_test):
    if y.ndim == 2 and isinstance(model, GradientBoostingRegressor):
        model = MultiOutputRegressor(model)  # one model per target column
    model.fit(X, y)
    return float(np.sqrt(np.mean((model.predict(X_test) - y_test) ** 2)))


def accuracy(model, X, y, X_test, y_test):
    return float(model.fit(X, y).score(X_test, y_test))


def scaled(model):
    return make_pipeline(StandardScaler(), model)


def table(title, sets, measure, models):
    print(f"\n{title}")
    print("| data set | " + " | ".join(models) + " |")
    print("|---" * (len(models) + 1) + "|")
    for name, X, y, X_test, y_test in sets:
        cells = []
        for make in models.values():
            start = time.perf_counter()
            value = measure(make(), X, y, X_test, y_test)
            cells.append(f"{value:.4g} ({time.perf_counter() - start:.1f} s)")
        print(f"| {name} ({len(X)}/{len(X_test)} rows) | " + " | ".join(cells) + " |", flush=True)


table("Regression: test RMSE (seconds to fit)", regression_sets(), rmse, {
    "FuzzyRegressor": lambda: ruvo.FuzzyRegressor(random_state=0),
    "LinearRegression": lambda: LinearRegression(),
    "MLPRegressor": lambda: scaled(MLPRegressor(random_state=0)),
    "GradientBoostingRegressor": lambda: GradientBoostingRegressor(random_state=0),
})
table("Classification: test accuracy (seconds to fit)", classification_sets(), accuracy, {
    "FuzzyClassifier": lambda: ruvo.FuzzyClassifier(random_state=0),
    "LogisticRegression": lambda: scaled(LogisticRegression()),
    "MLPClassifier": lambda: scaled(MLPClassifier(random_state=0)),
    "GradientBoostingClassifier": lambda: GradientBoostingClassifier(random_state=0),
})
