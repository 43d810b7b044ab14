"""The scikit-learn estimators: FuzzyRegressor and FuzzyClassifier."""

import numbers

import numpy as np
from sklearn.base import BaseEstimator, ClassifierMixin, RegressorMixin
from sklearn.preprocessing import LabelEncoder
from sklearn.utils import check_random_state
from sklearn.utils.multiclass import check_classification_targets
from sklearn.utils.validation import check_is_fitted, column_or_1d

from ruvo import _engine

_ALGORITHMS = ("backprop", "irprop-", "irprop+")
_OBJECTIVES = ("degrees", "output")


def read_parameter_file(path):
    """The settings of a TrainRuvo parameter file as estimator keywords.

    Returns ``(keywords, files)``: ``keywords`` for ``FuzzyRegressor(**keywords)`` (the method,
    the epochs, keep-best and the stopping rules, the file's starting network as
    ``init_network``, and ``scale=False`` unless the file names a scaling file, whose scaling it
    gives as ``scale``), ``files`` the file's data files and its warnings.
    """
    with open(path, encoding="latin-1") as handle:
        text = handle.read()
    read = _engine.read_parameter_file(text, str(path))
    keywords = {
        "epochs": read["epochs"],
        "algorithm": read["algorithm"],
        "objective": "output" if read["output_objective"] else "degrees",
        "train_centres": read["train_centres"],
        "learning_rate": read["learning_rate"],
        "momentum": read["momentum"],
        "batch": read["batch"],
        "step_increase": read["step_increase"],
        "step_decrease": read["step_decrease"],
        "initial_step": read["initial_step"],
        "min_step": read["min_step"],
        "max_step": read["max_step"],
        "threads": read["threads"],
        "keep_best": read["keep_best"],
        "error_goal": read["error_goal"],
        "stop_after": read["stop_after"] if read["stop_after"] > 0 else None,
        "validation_fraction": 0.0,
        "functions_per_input": "auto",
        "rules": "auto",
        "functions_per_output": "auto",
        "init_network": read["weight_file"] or None,
        "scale": read["scaling_file"] or False,
    }
    files = {
        "training_file": read["training_file"],
        "validation_file": read["validation_file"] or None,
        "features": list(read["features"]),
        "warnings": list(read["warnings"]),
    }
    return keywords, files


def _automatic_layout(n_inputs, n_rows, output_functions):
    """Membership functions per input and the number of rules of a network made from a layout
    rather than from the data (when functions_per_input or functions_per_output lists a count per
    column): three functions per input (two beyond eight inputs), and as many rules as keep the
    trainable rule and action weights within the number of training rows, between 2 and 100.
    """
    per_input = 3 if n_inputs <= 8 else 2
    per_rule = per_input * n_inputs + sum(output_functions)
    rules = int(min(100, max(2, n_rows // per_rule)))
    return [per_input] * n_inputs, rules


def _is_count(value):
    """An integer that is not a bool, as scikit-learn's parameter checks take one."""
    return isinstance(value, numbers.Integral) and not isinstance(value, bool)


def _counts(value, n, what):
    if isinstance(value, numbers.Integral):
        counts = [int(value)] * n
    else:
        counts = [int(v) for v in value]
        if len(counts) != n:
            raise ValueError(f"{what} lists {len(counts)} counts for {n} columns")
    if any(c < 2 for c in counts):
        raise ValueError(f"{what} must be at least 2, got {value!r}")
    return counts


class _FuzzyBase(BaseEstimator):
    """What the regressor and the classifier share: the keywords, training and prediction."""

    def __init__(
        self,
        *,
        functions_per_input="auto",
        rules="auto",
        max_weights=None,
        functions_per_output="auto",
        algorithm="irprop-",
        objective="output",
        train_centres=False,
        learning_rate=0.5,
        momentum=0.5,
        batch=False,
        initial_step=0.01,
        min_step=0.0,
        max_step=0.1,
        step_increase=1.2,
        step_decrease=0.5,
        epochs=300,
        validation_fraction=0.1,
        keep_best=True,
        stop_after=None,
        error_goal=None,
        scale=True,
        init_network=None,
        threads=1,
        random_state=None,
        warm_start=False,
        verbose=False,
    ):
        self.functions_per_input = functions_per_input
        self.rules = rules
        self.max_weights = max_weights
        self.functions_per_output = functions_per_output
        self.algorithm = algorithm
        self.objective = objective
        self.train_centres = train_centres
        self.learning_rate = learning_rate
        self.momentum = momentum
        self.batch = batch
        self.initial_step = initial_step
        self.min_step = min_step
        self.max_step = max_step
        self.step_increase = step_increase
        self.step_decrease = step_decrease
        self.epochs = epochs
        self.validation_fraction = validation_fraction
        self.keep_best = keep_best
        self.stop_after = stop_after
        self.error_goal = error_goal
        self.scale = scale
        self.init_network = init_network
        self.threads = threads
        self.random_state = random_state
        self.warm_start = warm_start
        self.verbose = verbose

    # -- what the subclasses give ------------------------------------------------------------

    def _targets(self, y, reset):
        """The training targets as a float64 array of one column per output."""
        raise NotImplementedError

    def _target_scaling(self, Y):
        """Names, minima and maxima of the target columns."""
        raise NotImplementedError

    def _default_output_functions(self):
        raise NotImplementedError

    # -- fitting -----------------------------------------------------------------------------

    def _check_keywords(self):
        if self.algorithm not in _ALGORITHMS:
            raise ValueError(f"algorithm must be one of {_ALGORITHMS}, got {self.algorithm!r}")
        if self.objective not in _OBJECTIVES:
            raise ValueError(f"objective must be one of {_OBJECTIVES}, got {self.objective!r}")
        if not _is_count(self.epochs) or self.epochs < 1:
            raise ValueError(f"epochs must be a positive integer, got {self.epochs!r}")
        fraction = self.validation_fraction
        if not isinstance(fraction, numbers.Real) or not 0.0 <= fraction < 1.0:
            raise ValueError(f"validation_fraction must lie in [0, 1), got {fraction!r}")
        if not _is_count(self.threads) or not 1 <= self.threads <= 256:
            raise ValueError(f"threads must be an integer from 1 to 256, got {self.threads!r}")

    def _options(self, validated):
        options = {
            "epochs": int(self.epochs),
            "algorithm": self.algorithm,
            "output_objective": self.objective == "output",
            "train_centres": bool(self.train_centres),
            "learning_rate": float(self.learning_rate),
            "momentum": float(self.momentum),
            "batch": bool(self.batch),
            "initial_step": float(self.initial_step),
            "min_step": float(self.min_step),
            "max_step": float(self.max_step),
            "step_increase": float(self.step_increase),
            "step_decrease": float(self.step_decrease),
            "threads": int(self.threads),
            "keep_best": bool(self.keep_best) and validated,
            "error_goal": None if self.error_goal is None else float(self.error_goal),
            "stop_after": int(self.stop_after) if self.stop_after and validated else None,
        }
        return options

    def _make_scaling(self, X, Y):
        if self.scale is False or self.scale is None:
            return None
        if isinstance(self.scale, _engine.Scaling):
            return self.scale
        if isinstance(self.scale, str):
            return _engine.Scaling.load(self.scale)
        if self.scale is not True:
            raise ValueError(f"scale must be True, False, a Scaling or a file, got {self.scale!r}")
        names = getattr(self, "feature_names_in_", None)
        if names is None:
            names = [f"in{i}" for i in range(X.shape[1])]
        target_names, target_mins, target_maxs = self._target_scaling(Y)
        return _engine.Scaling(
            [str(n) for n in names] + list(target_names),
            [float(v) for v in X.min(axis=0)] + list(target_mins),
            [float(v) for v in X.max(axis=0)] + list(target_maxs),
            len(target_names),
            hasattr(self, "feature_names_in_"),
            self._class_names(),
        )

    def _class_names(self):
        return []

    def _start_network(self, X, Y, seed):
        n_rows, n_inputs = X.shape
        n_outputs = Y.shape[1]
        if self.warm_start and hasattr(self, "network_"):
            return _engine.Network.from_text(self.network_.to_text())
        start = self.init_network
        if start is not None:
            network = (
                _engine.Network.load(start)
                if isinstance(start, str)
                else _engine.Network.from_text(start.to_text())
            )
            if network.inputs != n_inputs or network.outputs != n_outputs:
                raise ValueError(
                    f"init_network has {network.inputs} inputs and {network.outputs} outputs, "
                    f"but the data have {n_inputs} inputs and {n_outputs} targets"
                )
            return network
        rules = 0
        if self.rules != "auto":
            if not _is_count(self.rules) or self.rules < 1:
                raise ValueError(f"rules must be a positive integer or 'auto', got {self.rules!r}")
            rules = int(self.rules)
        max_weights = 0
        if self.max_weights is not None:
            if not _is_count(self.max_weights) or self.max_weights < 1:
                raise ValueError(
                    f"max_weights must be a positive integer or None, got {self.max_weights!r}"
                )
            max_weights = int(self.max_weights)
        per_input = self.functions_per_input
        per_output = self.functions_per_output
        if per_output == "auto":
            per_output = self._default_output_functions()
        if (per_input == "auto" or isinstance(per_input, numbers.Integral)) and isinstance(
            per_output, numbers.Integral
        ):
            # Laid out from the scaled training rows: centres at their quantiles, rules where the
            # rows are; "auto" tries 2, 3 and 5 functions, at the quantiles and evenly spaced, on
            # a split of the rows (10 at least).
            if per_input == "auto":
                functions = 0 if n_rows >= 10 else 3
            else:
                functions = _counts(per_input, n_inputs, "functions_per_input")[0]
            _counts(per_output, n_outputs, "functions_per_output")
            return _engine.make_network(
                X, Y, self.scaling_, functions, int(per_output), rules, max_weights, seed,
                int(self.threads),
            )
        if max_weights:
            raise ValueError(
                "max_weights caps a network made from the data; with counts per column for "
                "functions_per_input or functions_per_output, leave it None"
            )
        out_functions = _counts(per_output, n_outputs, "functions_per_output")
        in_functions, auto_rules = _automatic_layout(n_inputs, n_rows, out_functions)
        if per_input != "auto":
            in_functions = _counts(per_input, n_inputs, "functions_per_input")
        return _engine.Network.create(
            in_functions, rules or auto_rules, out_functions, -0.5, 0.5, seed
        )

    def _fit(self, X, y, eval_set):
        self._check_keywords()
        X = self._validate_data(X, dtype=np.float64, order="C", reset=not self._continuing())
        Y = self._targets(y, reset=not self._continuing())
        if X.shape[0] != Y.shape[0]:
            raise ValueError(f"X has {X.shape[0]} rows but y has {Y.shape[0]}")
        if X.shape[0] < 2:
            raise ValueError(
                f"{type(self).__name__} needs at least 2 rows to train on, got 1 sample"
            )
        rng = check_random_state(self.random_state)
        seed = int(rng.randint(1, 2**31 - 1))

        X_val = Y_val = None
        X_train, Y_train = X, Y
        if eval_set is not None:
            X_val = self._validate_data(eval_set[0], dtype=np.float64, order="C", reset=False)
            Y_val = self._targets(eval_set[1], reset=False)
        elif self.validation_fraction > 0.0:
            n_val = int(X.shape[0] * self.validation_fraction)
            if n_val >= 1 and X.shape[0] - n_val >= 2:
                order = rng.permutation(X.shape[0])
                X_val, Y_val = X[order[:n_val]], Y[order[:n_val]]
                X_train, Y_train = X[order[n_val:]], Y[order[n_val:]]
                X_val = np.ascontiguousarray(X_val)
                Y_val = np.ascontiguousarray(Y_val)
                X_train = np.ascontiguousarray(X_train)
                Y_train = np.ascontiguousarray(Y_train)

        if not self._continuing():
            self.scaling_ = self._make_scaling(X, Y)
        network = self._start_network(X_train, Y_train, seed)

        def show(epoch, training_error, validation_error, line):
            print(line, flush=True)

        result = _engine.train(
            network,
            X_train,
            Y_train,
            X_val,
            Y_val,
            self.scaling_,
            self._options(X_val is not None),
            show if self.verbose else None,
        )
        if result["not_finite"] and not result["kept_best"]:
            raise _engine.Error(
                f"training failed after epoch {result['epochs']}: {result['stop_message']}"
            )
        # The saved file carries the scaling predict uses (none for data already scaled), and the
        # estimator keeps the network as its saved text reads back, so that predictions here,
        # from a saved file, from RecallRuvo and after unpickling agree to the last bit.
        network.carry(self.scaling_)
        self.network_ = _engine.Network.from_text(network.to_text())
        curve = result["curve"]
        self.learning_curve_ = [(epoch, train, val) for epoch, train, val in curve]
        self.n_iter_ = result["epochs"]
        self.best_epoch_ = result["best_epoch"] if result["kept_best"] else None
        self.n_outputs_ = Y.shape[1]
        return self

    def _continuing(self):
        return bool(self.warm_start) and hasattr(self, "network_")

    def _outputs(self, X):
        check_is_fitted(self, "network_")
        X = self._validate_data(X, dtype=np.float64, order="C", reset=False)
        return self.network_.predict(X, self.scaling_)

    def save(self, path):
        """Writes the trained network to path as a network file the programs read (RecallRuvo,
        ShowRuvo, TrainRuvo), carrying the scaling, the column names and, for a classifier, the
        classes; ruvo.load reads it back as an estimator."""
        check_is_fitted(self, "network_")
        self.network_.save(str(path))

    def _more_tags(self):
        return {"requires_y": True}


class FuzzyRegressor(RegressorMixin, _FuzzyBase):
    """A fuzzy neural network regressor.

    Inputs and targets are scaled to [0, 1] by their minima and maxima on the training rows (the
    network's own range); predictions are in the targets' units. One network output per target
    column. See the README's "Using it from Python" for the keywords.
    """

    def fit(self, X, y, eval_set=None):
        """Trains on rows X with targets y (one or more columns); eval_set=(X_val, y_val) gives
        the validation rows instead of a validation_fraction of X. Returns self."""
        return self._fit(X, y, eval_set)

    def predict(self, X):
        """The predicted targets of the rows of X, in the targets' units."""
        out = self._outputs(X)
        return out.ravel() if self._y_1d else out

    def _targets(self, y, reset):
        if y is None:
            raise ValueError("requires y to be passed, but the target y is None")
        from sklearn.utils.validation import check_array

        y = check_array(y, ensure_2d=False, dtype=np.float64, input_name="y")
        if reset:
            self._y_1d = y.ndim == 1
        if y.ndim == 1:
            y = y.reshape(-1, 1)
        if y.ndim != 2:
            raise ValueError(f"y must have one or two dimensions, got {y.ndim}")
        if reset:
            self.n_outputs_ = y.shape[1]
        elif y.shape[1] != self.n_outputs_:
            raise ValueError(f"y has {y.shape[1]} columns, but the model has {self.n_outputs_}")
        return np.ascontiguousarray(y)

    def _target_scaling(self, Y):
        names = ["target0"] if Y.shape[1] == 1 else [f"target{i}" for i in range(Y.shape[1])]
        return (
            names,
            [float(v) for v in Y.min(axis=0)],
            [float(v) for v in Y.max(axis=0)],
        )

    def _default_output_functions(self):
        return 5

    def _more_tags(self):
        return {"requires_y": True, "multioutput": True}


class FuzzyClassifier(ClassifierMixin, _FuzzyBase):
    """A fuzzy neural network classifier.

    Trains one network output per class, with targets 1 for the row's class and 0 for the
    others; predict_proba is the outputs clipped to [0, 1] and normalised, predict the class of
    the largest probability. Inputs are scaled as FuzzyRegressor scales them.
    """

    def fit(self, X, y, eval_set=None):
        """Trains on rows X with class labels y; eval_set=(X_val, y_val) gives the validation
        rows instead of a validation_fraction of X. Returns self."""
        return self._fit(X, y, eval_set)

    def predict_proba(self, X):
        """Each row's probability of each class (in the order of classes_)."""
        return _probabilities(self._outputs(X))

    def predict(self, X):
        """The class of each row: the class of the largest probability."""
        check_is_fitted(self, "network_")
        return self.classes_[np.argmax(self.predict_proba(X), axis=1)]

    def _targets(self, y, reset):
        if y is None:
            raise ValueError("requires y to be passed, but the target y is None")
        y = column_or_1d(y, warn=True)
        check_classification_targets(y)
        if reset:
            encoder = LabelEncoder().fit(y)
            self.classes_ = encoder.classes_
        codes = np.minimum(np.searchsorted(self.classes_, y), len(self.classes_) - 1)
        if np.any(self.classes_[codes] != y):
            raise ValueError("y holds classes that were not in the training labels")
        Y = np.zeros((len(y), len(self.classes_)), dtype=np.float64)
        Y[np.arange(len(y)), codes] = 1.0
        return Y

    def _target_scaling(self, Y):
        return [str(c) for c in self.classes_], [0.0] * Y.shape[1], [1.0] * Y.shape[1]

    def _class_names(self):
        return [str(c) for c in self.classes_]

    def _default_output_functions(self):
        return 2


def _probabilities(outputs):
    """The outputs of one row per class clipped to [0, 1] and normalised to sum 1; a row of
    zeros gets equal probabilities."""
    out = np.clip(outputs, 0.0, 1.0)
    total = out.sum(axis=1, keepdims=True)
    empty = total[:, 0] == 0.0
    out[empty] = 1.0
    total[empty] = out.shape[1]
    return out / total


def _labels(names):
    """Class names read back as the labels they were: integers or numbers when all of them read
    as such, text otherwise."""
    for kind in (int, float):
        try:
            values = [kind(n) for n in names]
        except ValueError:
            continue
        if [str(v) for v in values] == list(names):
            return np.array(values)
    return np.array(names, dtype=object)


def load(path):
    """The estimator whose save wrote path: a FuzzyClassifier when the network carries classes,
    otherwise a FuzzyRegressor; it predicts exactly as the saved one did.

    Class labels come back as integers or numbers when every class name reads as one, otherwise
    as text. A network file without a carried scaling loads as a regressor on data already scaled
    to [0, 1].
    """
    network = _engine.Network.load(str(path))
    scaling = network.carried_scaling
    if scaling is not None and scaling.classes:
        estimator = FuzzyClassifier()
        estimator.classes_ = _labels(scaling.classes)
    else:
        estimator = FuzzyRegressor()
        estimator._y_1d = network.outputs == 1
        if scaling is None:
            estimator.scale = False
    estimator.network_ = network
    estimator.scaling_ = scaling
    estimator.n_features_in_ = network.inputs
    if scaling is not None and scaling.names_from_header:
        estimator.feature_names_in_ = np.array(scaling.names[: network.inputs], dtype=object)
    estimator.n_outputs_ = network.outputs
    return estimator
