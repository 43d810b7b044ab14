"""The estimators against the programs: a fit with a parameter file's settings prints TrainRuvo's
epoch lines and writes its network, and RecallRuvo on a saved model reproduces predict, ruvo.load
and unpickling to the last bit."""

import csv
import os
import pickle
import re
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import ruvo

BIN = Path(os.environ.get("RUVO_BIN_DIR", ""))
EXAMPLES = Path(os.environ.get("RUVO_EXAMPLES_DIR", Path(__file__).parents[2] / "examples"))

pytestmark = pytest.mark.skipif(
    not (BIN / "TrainRuvo").exists(), reason="RUVO_BIN_DIR does not hold the programs"
)


def run(*args, cwd):
    return subprocess.run(
        [str(a) for a in args], cwd=cwd, check=True, capture_output=True, text=True
    ).stdout


@pytest.fixture
def example(tmp_path, monkeypatch):
    """A folder with the example's network and data, as the current directory."""
    for name in ("start.wgt", "mackey_glass.dat", "mackey_glass_check.dat"):
        shutil.copy(EXAMPLES / name, tmp_path / name)
    monkeypatch.chdir(tmp_path)
    return tmp_path


# Parameter files: the example's two, shortened, and variants of the methods and stopping rules.
PARAMETER_FILES = {
    "backprop per pattern": "",
    "iRprop- on the output": "Algorithm = iRprop-\nObjective = Output\n",
    "iRprop+ with centres": "Algorithm = iRprop+\nObjective = Output\nTrainCentres = true\n",
    "batch, two threads": "Batch = true\nThreads = 2\nLearningRate = 0.3\nMomentum = 0.7\n",
    "stop after 3": "Algorithm = iRprop-\nInitialStep = 1\nMaxStep = 5\nStopAfter = 3\n",
    "error goal": "Algorithm = iRprop-\nErrorGoal = 0.05\n",
}


@pytest.mark.parametrize("method", PARAMETER_FILES.values(), ids=PARAMETER_FILES.keys())
def test_a_fit_with_a_parameter_files_settings_is_trainruvos_run(example, capsys, method):
    (example / "run.params").write_text(
        "WeightFile = start.wgt\nTrainingFile = mackey_glass.dat\n"
        "ValidationFile = mackey_glass_check.dat\nKeepBest = true\n"
        "DestinationFile = trained.wgt\nEpochs = 25\n" + method
    )
    expected = run(BIN / "TrainRuvo", "run.params", cwd=example)

    keywords, files = ruvo.read_parameter_file("run.params")
    X, y, _ = ruvo.load_data(files["training_file"])
    X_val, y_val, _ = ruvo.load_data(files["validation_file"])
    model = ruvo.FuzzyRegressor(**keywords, verbose=True)
    model.fit(X, y, eval_set=(X_val, y_val))
    assert capsys.readouterr().out == expected
    assert model.network_.to_text() == (example / "trained.wgt").read_text(encoding="latin-1")


def recall(network_file, X, y, folder):
    """RecallRuvo's report and its outputs in the data's units for rows X, y, from the network
    file alone (it carries the scaling), read from its CSV output."""
    data = folder / "rows.csv"
    names = [f"in{i}" for i in range(X.shape[1])] + [f"target{i}" for i in range(y.shape[1])]
    with open(data, "w", newline="") as handle:
        writer = csv.writer(handle)
        writer.writerow(names)
        for row in np.hstack([X, y]):
            writer.writerow([repr(float(v)) for v in row])
    report = run(BIN / "RecallRuvo", "--output", "out.csv", network_file, data, cwd=folder)
    table = pd.read_csv(folder / "out.csv", float_precision="round_trip")
    # The outputs in the data's units are the last columns, one per target.
    return report, table.iloc[:, -y.shape[1]:].to_numpy()


MODELS = {
    "regressor": lambda: ruvo.FuzzyRegressor(epochs=40, random_state=3),
    "classifier": lambda: ruvo.FuzzyClassifier(epochs=40, random_state=3),
}


@pytest.mark.parametrize("make", MODELS.values(), ids=MODELS.keys())
def test_recallruvo_load_and_pickle_reproduce_predict_bit_for_bit(tmp_path, make):
    rng = np.random.RandomState(0)
    X = rng.uniform(-3.0, 7.0, size=(120, 3))
    value = np.sin(X[:, 0]) * 40.0 + X[:, 1] ** 2 - X[:, 2] * 3.0
    is_classifier = isinstance(make(), ruvo.FuzzyClassifier)
    y = np.digitize(value, [-10.0, 10.0]) if is_classifier else value
    model = make().fit(X, y)
    X_new = rng.uniform(-4.0, 8.0, size=(50, 3))  # beyond the training range too
    outputs = model.network_.predict(X_new, model.scaling_)

    model.save(tmp_path / "model.wgt")
    if is_classifier:
        labels = np.digitize(np.sin(X_new[:, 0]) * 40.0 + X_new[:, 1] ** 2 - X_new[:, 2] * 3.0,
                             [-10.0, 10.0])
        targets = (labels[:, None] == model.classes_[None, :]).astype(float)
    else:
        targets = np.zeros((len(X_new), 1))
    report, recalled = recall(tmp_path / "model.wgt", X_new, targets, tmp_path)
    assert np.array_equal(recalled, outputs)
    if is_classifier:
        accuracy = float(re.search(r"^accuracy (\S+)$", report, re.M).group(1))
        assert accuracy == float(f"{model.score(X_new, labels):.6g}")

    for again in (ruvo.load(tmp_path / "model.wgt"), pickle.loads(pickle.dumps(model))):
        assert type(again) is type(model)
        if is_classifier:
            assert np.array_equal(again.classes_, model.classes_)
            assert np.array_equal(again.predict_proba(X_new), model.predict_proba(X_new))
        assert np.array_equal(again.predict(X_new), model.predict(X_new))


def test_a_saved_model_carries_names_classes_and_units(tmp_path):
    frame = pd.DataFrame({"length": [1.0, 2.0, 3.0, 4.0, 5.0, 6.0] * 4,
                          "weight": [9.0, 7.0, 5.0, 3.0, 2.0, 1.0] * 4})
    labels = np.array(["small", "small", "medium", "medium", "large", "large"] * 4)
    model = ruvo.FuzzyClassifier(epochs=20, random_state=0).fit(frame, labels)
    model.save(tmp_path / "model.wgt")
    text = (tmp_path / "model.wgt").read_text()
    assert re.search(r"input 1 6 length", text) and re.search(r"input 1 9 weight", text)
    for name in ("large", "medium", "small"):
        assert f"class {name}" in text
    loaded = ruvo.load(tmp_path / "model.wgt")
    assert list(loaded.feature_names_in_) == ["length", "weight"]
    assert list(loaded.classes_) == ["large", "medium", "small"]
    assert np.array_equal(loaded.predict(frame), model.predict(frame))
