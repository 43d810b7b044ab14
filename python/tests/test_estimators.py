"""The estimators' own behaviour beyond scikit-learn's checks: units, probabilities, bad input
answered as scikit-learn's estimators answer it, the engine's errors, and the GIL."""

import re
import subprocess
import sys
import threading
import time
from pathlib import Path

import numpy as np
import pandas as pd
import pytest
from sklearn.exceptions import NotFittedError
from sklearn.linear_model import LinearRegression

import ruvo
from ruvo._estimators import _probabilities


@pytest.fixture(scope="module")
def curve():
    """Rows of a smooth function of two inputs in units far from [0, 1]."""
    rng = np.random.RandomState(0)
    X = rng.uniform([-500.0, 2.0], [500.0, 3.0], size=(200, 2))
    y = 1000.0 + 300.0 * np.sin(X[:, 0] / 200.0) + 50.0 * X[:, 1]
    return X, y


def test_predictions_are_in_the_targets_units(curve):
    X, y = curve
    model = ruvo.FuzzyRegressor(random_state=0).fit(X, y)
    assert model.score(X, y) > 0.9
    assert model.n_features_in_ == 2 and model.predict(X).shape == (200,)
    assert y.min() - 1e-9 <= model.predict(X).min() and model.predict(X).max() <= y.max() + 1e-9
    assert [e for e, _, _ in model.learning_curve_] == list(range(1, model.n_iter_ + 1))
    two = ruvo.FuzzyRegressor(random_state=0, epochs=20).fit(X, np.column_stack([y, -y]))
    assert two.predict(X).shape == (200, 2)


PROBABILITIES = {
    "normalised": ([[0.2, 0.6]], [[0.25, 0.75]]),
    "clipped": ([[-0.1, 0.5, 1.5]], [[0.0, 1 / 3, 2 / 3]]),
    "zeros are equal": ([[0.0, -0.2, 0.0, 0.0]], [[0.25, 0.25, 0.25, 0.25]]),
    "one class": ([[0.3]], [[1.0]]),
}


@pytest.mark.parametrize("outputs, expected", PROBABILITIES.values(), ids=PROBABILITIES.keys())
def test_probabilities_are_the_outputs_clipped_and_normalised(outputs, expected):
    assert np.allclose(_probabilities(np.array(outputs)), expected, rtol=0, atol=1e-15)


def test_the_classifier_predicts_the_class_of_the_largest_probability():
    rng = np.random.RandomState(2)
    X = rng.uniform(0.0, 1.0, size=(150, 2))
    labels = np.where(X[:, 0] + X[:, 1] > 1.0, "above", "below")
    model = ruvo.FuzzyClassifier(random_state=0).fit(X, labels)
    proba = model.predict_proba(X)
    assert list(model.classes_) == ["above", "below"]
    assert np.allclose(proba.sum(axis=1), 1.0)
    assert np.array_equal(model.predict(X), model.classes_[proba.argmax(axis=1)])
    assert model.score(X, labels) > 0.9


def bad_inputs():
    """Fitted and unfitted calls that scikit-learn's own regressors refuse."""
    X = np.arange(20.0).reshape(10, 2)
    y = np.arange(10.0)
    nan = X.copy()
    nan[3, 1] = np.nan
    inf = X.copy()
    inf[0, 0] = np.inf
    return {
        "NaN in X": lambda m: m.fit(nan, y),
        "infinity in X": lambda m: m.fit(inf, y),
        "NaN in y": lambda m: m.fit(X, np.where(y == 3, np.nan, y)),
        "one-dimensional X": lambda m: m.fit(y, y),
        "rows of X and y differ": lambda m: m.fit(X, y[:-1]),
        "features at predict": lambda m: m.fit(X, y).predict(X[:, :1]),
        "predict unfitted": lambda m: m.predict(X),
        "empty X": lambda m: m.fit(X[:0], y[:0]),
    }


@pytest.mark.parametrize("call", bad_inputs().values(), ids=bad_inputs().keys())
def test_bad_input_raises_what_scikit_learns_regressors_raise(call):
    with pytest.raises(Exception) as theirs:
        call(LinearRegression())
    with pytest.raises(type(theirs.value)) as ours:
        call(ruvo.FuzzyRegressor(epochs=2))
    assert str(ours.value)


def test_max_weights_caps_the_network_made_from_the_data():
    X = np.linspace(0.0, 1.0, 200).reshape(100, 2)
    y = np.sin(3.0 * X[:, 0]) + X[:, 1]
    free = ruvo.FuzzyRegressor(functions_per_input=3, epochs=2).fit(X, y)
    capped = ruvo.FuzzyRegressor(functions_per_input=3, max_weights=60, epochs=2).fit(X, y)
    assert capped.network_.trainable_weights(centres=True) <= 60
    assert free.network_.trainable_weights(centres=True) > 60


@pytest.mark.parametrize(
    "keywords, message",
    [
        ({"max_weights": 0}, "max_weights must be a positive integer"),
        ({"max_weights": 2.5}, "max_weights must be a positive integer"),
        ({"max_weights": True}, "max_weights must be a positive integer"),
        ({"epochs": True}, "epochs must be a positive integer"),
        ({"max_weights": 5}, "leave no room for the centres and the bias rule"),
        ({"max_weights": 60, "functions_per_input": [3, 3]}, "max_weights caps a network"),
        ({"threads": 0}, "threads must be an integer from 1 to 256"),
        ({"threads": -1}, "threads must be an integer from 1 to 256"),
    ],
)
def test_bad_layout_keywords_raise_value_error(keywords, message):
    X = np.linspace(0.0, 1.0, 40).reshape(20, 2)
    with pytest.raises(ValueError, match=message):
        ruvo.FuzzyRegressor(**{"epochs": 2, **keywords}).fit(X, X[:, 0])


def test_unfitted_and_wrong_labels_raise_scikit_learns_errors():
    with pytest.raises(NotFittedError):
        ruvo.FuzzyClassifier().predict_proba(np.zeros((2, 2)))
    with pytest.raises(ValueError, match="Unknown label type"):
        ruvo.FuzzyClassifier().fit(np.zeros((4, 2)), [0.5, 1.5, 2.5, 3.5])


def test_pandas_column_names_are_kept_and_checked():
    frame = pd.DataFrame({"a": np.linspace(0, 1, 20), "b": np.linspace(1, 3, 20)})
    model = ruvo.FuzzyRegressor(epochs=5, random_state=0).fit(frame, frame["a"] * 2)
    assert list(model.feature_names_in_) == ["a", "b"]
    assert model.scaling_.names == ["a", "b", "target0"]
    with pytest.raises(ValueError, match="feature names"):
        model.predict(frame[["b", "a"]])


ENGINE_ERRORS = {
    "missing network file": (lambda tmp: ruvo.Network.load(str(tmp / "none.wgt")),
                             ruvo.FileError, OSError, "file"),
    "not a network": (lambda tmp: ruvo.Network.from_text("[FormatVersion = 1.0]\n"),
                      ruvo.DataError, ValueError, "format"),
    "bad layout": (lambda tmp: ruvo.Network.create([1], 2, [3]),
                   ruvo.DataError, ValueError, "invalid_argument"),
    "bad option": (lambda tmp: ruvo.FuzzyRegressor(step_increase=0.5, epochs=1).fit(
        np.arange(20.0).reshape(10, 2), np.arange(10.0)), ruvo.DataError, ValueError,
                   "invalid_argument"),
}


@pytest.mark.parametrize("call, error, builtin, kind", ENGINE_ERRORS.values(),
                         ids=ENGINE_ERRORS.keys())
def test_engine_errors_arrive_as_python_exceptions_of_their_kind(tmp_path, call, error, builtin,
                                                                  kind):
    with pytest.raises(error) as raised:
        call(tmp_path)
    assert isinstance(raised.value, builtin) and isinstance(raised.value, ruvo.Error)
    assert raised.value.kind == kind and str(raised.value)


def runs_beside_python(work):
    """Whether the main thread ran Python code in the middle half of work's run in a thread."""
    span = {}

    def timed():
        span["start"] = time.perf_counter()
        work()
        span["end"] = time.perf_counter()

    thread = threading.Thread(target=timed)
    ticks = []
    thread.start()
    while thread.is_alive():
        ticks.append(time.perf_counter())
    thread.join()
    length = span["end"] - span["start"]
    middle = (span["start"] + 0.25 * length, span["end"] - 0.25 * length)
    return length, any(middle[0] < t < middle[1] for t in ticks)


def test_training_and_predicting_release_the_gil(curve):
    X, y = curve
    model = ruvo.FuzzyRegressor(epochs=3000, validation_fraction=0.0, random_state=0)
    length, beside = runs_beside_python(lambda: model.fit(X, y))
    assert length > 0.1 and beside
    rows = np.tile(X, (4000, 1))
    length, beside = runs_beside_python(lambda: model.predict(rows))
    assert length > 0.1 and beside


def test_warm_start_continues_from_the_trained_network(curve):
    X, y = curve
    model = ruvo.FuzzyRegressor(epochs=30, warm_start=True, random_state=0).fit(X, y)
    first = model.network_.to_text()
    last_error = model.learning_curve_[-1][1]
    model.fit(X, y)
    assert model.network_.to_text() != first
    assert model.learning_curve_[0][1] < 2 * last_error


def test_the_example_trains_saves_and_draws(tmp_path):
    script = Path(__file__).parents[2] / "examples" / "python" / "mackey_glass.py"
    out = subprocess.run([sys.executable, str(script), str(tmp_path)], check=True,
                         capture_output=True, text=True).stdout
    rmse = float(re.search(r"RMSE (\S+)", out).group(1))
    assert rmse < 0.01
    assert ruvo.load(tmp_path / "mackey_glass_python.wgt").n_features_in_ == 4
    pytest.importorskip("matplotlib")
    assert (tmp_path / "mackey_glass_python.png").stat().st_size > 0
