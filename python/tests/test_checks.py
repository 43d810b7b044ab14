"""scikit-learn's own estimator checks, on both estimators with their default keywords."""

from sklearn.utils.estimator_checks import parametrize_with_checks

import ruvo


@parametrize_with_checks([ruvo.FuzzyRegressor(), ruvo.FuzzyClassifier()])
def test_sklearn_compatible_estimator(estimator, check):
    check(estimator)
