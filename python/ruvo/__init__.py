"""Fuzzy neural networks for Python: scikit-learn estimators over the ruvo engine.

``FuzzyRegressor`` and ``FuzzyClassifier`` take raw numpy arrays or pandas frames, scale them to
the network's [0, 1] range on their own, and train a six-layer fuzzy network with the engine the
programs use (TrainRuvo, RecallRuvo), to the same digits. ``Network`` and ``Scaling`` are the
engine's own objects; ``load`` reads a model that ``save`` wrote.
"""

from ruvo._engine import DataError, Error, FileError, Network, Scaling, load_data
from ruvo._estimators import FuzzyClassifier, FuzzyRegressor, load, read_parameter_file

__all__ = [
    "DataError",
    "Error",
    "FileError",
    "FuzzyClassifier",
    "FuzzyRegressor",
    "Network",
    "Scaling",
    "load",
    "load_data",
    "read_parameter_file",
]
