"""Model search: GridSearchCV over joblib's worker processes and over a Dask cluster chooses the
model a search in this process chooses, with the same scores."""

import numpy as np
import pytest
from joblib import parallel_backend
from sklearn.model_selection import GridSearchCV, cross_val_score

import ruvo

GRID = {"functions_per_input": [2, 3], "rules": [4, 8]}


@pytest.fixture(scope="module")
def rows():
    rng = np.random.RandomState(1)
    X = rng.uniform(0.0, 10.0, size=(90, 2))
    y = np.sin(X[:, 0]) + 0.1 * X[:, 1]
    return X, y


def search(X, y, n_jobs):
    model = ruvo.FuzzyRegressor(epochs=30, random_state=0)
    return GridSearchCV(model, GRID, cv=3, n_jobs=n_jobs).fit(X, y)


@pytest.fixture(scope="module")
def here(rows):
    return search(*rows, n_jobs=None)


def same_search(got, expected):
    assert got.best_params_ == expected.best_params_
    assert np.array_equal(got.cv_results_["mean_test_score"],
                          expected.cv_results_["mean_test_score"])
    X = np.linspace(0.0, 10.0, 20).reshape(10, 2)
    assert np.array_equal(got.predict(X), expected.predict(X))


def test_grid_search_on_joblibs_processes(rows, here):
    same_search(search(*rows, n_jobs=-1), here)


def test_cross_validation_scores_the_folds(rows):
    scores = cross_val_score(ruvo.FuzzyRegressor(epochs=30, random_state=0), *rows, cv=3)
    assert scores.shape == (3,) and np.all(scores > 0.0)


def test_grid_search_on_a_dask_cluster(rows, here):
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        with distributed.Client(cluster):
            with parallel_backend("dask"):
                got = search(*rows, n_jobs=-1)
    same_search(got, here)
