"""Trains a FuzzyRegressor on the example's Mackey-Glass rows (in their own units), reports its
error on the next 500 points of the series, saves it as a network file the programs read, and
draws prediction against target with matplotlib when it is installed.

    python3 examples/python/mackey_glass.py [OUTPUT_FOLDER]

Writes mackey_glass_python.wgt and mackey_glass_python.png to OUTPUT_FOLDER (default: the
current folder).
"""

import sys
from pathlib import Path

import numpy as np
import pandas as pd

import ruvo

EXAMPLES = Path(__file__).resolve().parents[1]
out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(".")

train = pd.read_csv(EXAMPLES / "mackey_glass_raw.csv")
check = pd.read_csv(EXAMPLES / "mackey_glass_raw_check.csv")
inputs, target = list(train.columns[:-1]), train.columns[-1]

model = ruvo.FuzzyRegressor(random_state=0)
model.fit(train[inputs], train[target])
predicted = model.predict(check[inputs])
rmse = float(np.sqrt(np.mean((predicted - check[target]) ** 2)))
print(f"network: {model.network_.rules} rules, {model.network_.trainable_weights()} weights; "
      f"{model.n_iter_} epochs, kept epoch {model.best_epoch_}")
r2 = model.score(check[inputs], check[target])
print(f"check rows: RMSE {rmse:.6g} in the series' units, R^2 {r2:.6f}")
model.save(out / "mackey_glass_python.wgt")
print(f"saved {out / 'mackey_glass_python.wgt'} (RecallRuvo and ShowRuvo read it)")

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    print("matplotlib is not installed: no picture (Debian: apt-get install python3-matplotlib)")
else:
    fig, ax = plt.subplots(figsize=(8, 4))
    ax.plot(check[target].to_numpy(), label="target x(t+6)", linewidth=1.5)
    ax.plot(predicted, label="prediction", linewidth=1.0, linestyle="--")
    ax.set_xlabel("check row")
    ax.set_ylabel("x(t+6)")
    ax.set_title(f"FuzzyRegressor on the Mackey-Glass check rows (RMSE {rmse:.4g})")
    ax.legend()
    fig.tight_layout()
    fig.savefig(out / "mackey_glass_python.png", dpi=100)
    print(f"picture: {out / 'mackey_glass_python.png'}")
