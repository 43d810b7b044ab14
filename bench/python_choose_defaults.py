"""How the defaults of FuzzyRegressor and FuzzyClassifier were chosen: each variant of the
defaults scored by 5-fold cross-validation on the training rows only (never the test rows of
bench/python_defaults.py): the 70 % training parts of iris, wine and breast cancer (accuracy)
and the example's Mackey-Glass training rows (RMSE in the series' units, negated).

    /usr/bin/python3 bench/python_choose_defaults.py
"""

import time
import warnings
from pathlib import Path

import pandas as pd
from sklearn.datasets import load_breast_cancer, load_iris, load_wine
from sklearn.model_selection import cross_val_score, train_test_split

import ruvo

warnings.filterwarnings("ignore")
sets = []
for name, load in (("iris", load_iris), ("wine", load_wine), ("breast cancer", load_breast_cancer)):
    X, y = load(return_X_y=True)
    X, _, y, _ = train_test_split(X, y, test_size=0.3, random_state=0, stratify=y)
    sets.append((name, ruvo.FuzzyClassifier, X, y, "accuracy"))
raw = Path(__file__).resolve().parents[1] / "examples" / "mackey_glass_raw.csv"
t = pd.read_csv(raw).to_numpy()
sets.append(("mackey", ruvo.FuzzyRegressor, t[:, :-1], t[:, -1], "neg_root_mean_squared_error"))
variants = {
    "default": {},
    "epochs 1000": {"epochs": 1000},
    "no validation": {"validation_fraction": 0.0},
    "steps 0.1/1": {"initial_step": 0.1, "max_step": 1.0},
    "3 functions": {"functions_per_input": 3},
    "epochs 100": {"epochs": 100},
}
for vname, kw in variants.items():
    row = []
    start = time.time()
    for name, cls, X, y, scoring in sets:
        s = cross_val_score(cls(random_state=0, **kw), X, y, cv=5, scoring=scoring)
        row.append(f"{name} {s.mean():.4g}")
    print(vname, "|", " | ".join(row), f"({time.time()-start:.0f} s)", flush=True)
