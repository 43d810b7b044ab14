// ruvo._engine: the engine's public interface for Python. It converts arrays and errors and
// releases the GIL while the engine trains or predicts; every decision about models lives in the
// engine or in the Python layer above (python/ruvo/).

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ruvo/ruvo.h"

namespace py = pybind11;

namespace ruvo::python {
namespace {

// Rows of float64 values in C order, as numpy arrays of any other layout or type are converted.
using Rows = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Rows predicted per call of the engine: large enough that a call's fixed cost vanishes, small
// enough that the scaled copy of a chunk stays in cache.
constexpr std::size_t kChunkRows = 4096;

// The Python classes of the engine's errors: ruvo.Error for every kind, and subclasses that are
// also the built-in exceptions a Python caller expects (a file that cannot be read is an OSError,
// a refused value a ValueError).
struct ErrorTypes {
    // The class raised for every kind that maps to neither subclass below, such as network,
    // output_range and not_finite; it is set once when the module is imported and read by Raise.
    py::handle base;
    // Raised for kFile errors; it derives from both base and OSError, so an except clause for
    // either catches it.
    py::handle file;
    // Raised for the invalid_argument, data and format kinds; it derives from base and ValueError.
    py::handle value;
};

// One static set of handles shared by the module initialiser, which fills it, and Raise, which
// reads it from the exception translator; the handles are empty until the module has been
// imported.
ErrorTypes& Types() {
    static ErrorTypes types;
    return types;
}

// The text stored in the raised error's kind attribute; the return after the switch covers a value
// that matches none of the listed enumerators.
const char* KindName(Error::Kind kind) {
    switch (kind) {
        case Error::Kind::kInvalidArgument:
            return "invalid_argument";
        case Error::Kind::kFile:
            return "file";
        case Error::Kind::kFormat:
            return "format";
        case Error::Kind::kNetwork:
            return "network";
        case Error::Kind::kOutputRange:
            return "output_range";
        case Error::Kind::kData:
            return "data";
        case Error::Kind::kNotFinite:
            return "not_finite";
    }
    return "unknown";
}

// Raises e in Python as the error class of its kind, with its kind, file, line and column as
// attributes.
void Raise(const Error& e) {
    // Picks the class by kind: kFile gives FileError, kInvalidArgument, kData and kFormat give
    // DataError, and anything else gives the base Error, so a kFormat error from parsing a network
    // text can be caught as ValueError.
    const ErrorTypes& types = Types();
    py::handle type = types.base;
    if (e.kind() == Error::Kind::kFile) {
        type = types.file;
    } else if (e.kind() == Error::Kind::kInvalidArgument || e.kind() == Error::Kind::kData ||
               e.kind() == Error::Kind::kFormat) {
        type = types.value;
    }
    // Calling the class builds an instance with the message as its only argument; the attributes
    // are then set on that instance.
    py::object error = type(e.message());
    error.attr("kind") = KindName(e.kind());
    error.attr("file") = e.file();
    error.attr("line") = e.line();
    error.attr("column") = e.column();
    // The instance itself, not just the message, becomes the pending Python error, so kind, file,
    // line and column reach the caller.
    PyErr_SetObject(type.ptr(), error.ptr());
}

// Creates an exception class with the given dotted name, doc string and bases, which may be one
// class or a tuple; a null result means Python has already set an error, which is thrown on as
// error_already_set so the module import fails.
py::handle NewErrorType(const char* name, py::handle bases, const char* doc) {
    PyObject* type = PyErr_NewExceptionWithDoc(name, doc, bases.ptr(), nullptr);
    if (type == nullptr) {
        throw py::error_already_set();
    }
    return type;
}

// The number of rows of a two-dimensional array of columns values; raises ValueError otherwise.
std::size_t RowsOf(const Rows& rows, int columns, const char* what) {
    // Both rank and column count are checked; forcecast converts only the element type, so a
    // one-dimensional array stays one-dimensional and fails here. Example: X of shape (10, 3) for
    // a four-input network raises "X must be a two-dimensional array of 4 columns".
    if (rows.ndim() != 2 || rows.shape(1) != columns) {
        throw py::value_error(std::string(what) + " must be a two-dimensional array of " +
                              std::to_string(columns) + " columns");
    }
    return static_cast<std::size_t>(rows.shape(0));
}

// A data set of the rows of x and y (targets may be None), scaled with scaling when given.
DataSet MakeDataSet(const Rows& x, const std::optional<Rows>& y, const Scaling* scaling) {
    // Only x's rank is checked: its shape gives the row and input counts, and y must have as many
    // rows but may have any number of columns, so matching a network is left to the engine.
    if (x.ndim() != 2) {
        throw py::value_error("inputs must be a two-dimensional array");
    }
    const auto inputs = static_cast<int>(x.shape(1));
    const std::size_t count = static_cast<std::size_t>(x.shape(0));
    int targets = 0;
    if (y) {
        if (y->ndim() != 2 || static_cast<std::size_t>(y->shape(0)) != count) {
            throw py::value_error(
                "targets must be a two-dimensional array of one row per input row");
        }
        targets = static_cast<int>(y->shape(1));
    }
    DataSet data = DataSet::FromArrays(count, inputs, targets, x.data(), y ? y->data() : nullptr);
    // Applied to the whole data set once it is built, so when Train passes one scaling the
    // training and validation rows go through the same column limits.
    if (scaling != nullptr) {
        scaling->Apply(data);
    }
    return data;
}

// The outputs of network for the rows of x (count rows of the network's inputs), scaled with
// scaling first and taken back to the targets' units after, when a scaling is given.
py::array_t<double> Predict(const Network& network, const Rows& x, const Scaling* scaling) {
    // Every check and the allocation of result happen while the GIL is held, because raising a
    // Python error or making an array needs it; the loop below then works on raw pointers only.
    const int inputs = network.Inputs();
    const int outputs = network.Outputs();
    const std::size_t count = RowsOf(x, inputs, "X");
    // The scaling must match the network: its input columns the network's inputs and its target
    // columns the network's outputs.
    if (scaling != nullptr && (scaling->Inputs() != inputs || scaling->Targets() != outputs)) {
        throw py::value_error("the scaling's columns are not the network's inputs and outputs");
    }
    // Zero rows give an empty (0, outputs) array, because the loop below never runs.
    py::array_t<double> result(
        {static_cast<py::ssize_t>(count), static_cast<py::ssize_t>(outputs)});
    double* out = result.mutable_data();
    const double* in = x.data();
    {
        // Other Python threads run while the engine predicts; nothing in this block may touch a
        // Python object or raise a Python error.
        py::gil_scoped_release release;
        const auto width = static_cast<std::size_t>(inputs);
        const auto outWidth = static_cast<std::size_t>(outputs);
        // Reused across chunks, so its capacity, once grown, is kept.
        std::vector<double> scaled;
        // Example: 10000 rows are predicted as chunks of 4096, 4096 and 1808 rows that start at
        // rows 0, 4096 and 8192.
        for (std::size_t first = 0; first < count; first += kChunkRows) {
            const std::size_t rows = std::min(kChunkRows, count - first);
            // X is in C order, so row first starts first * width values into its buffer.
            const double* chunk = in + first * width;
            if (scaling != nullptr) {
                scaled.resize(rows * width);
                // The scaled inputs go to a separate buffer, so X itself is only read.
                scaling->ScaleInputs(chunk, rows, scaled.data());
                chunk = scaled.data();
            }
            std::vector<double> predicted = network.Predict(chunk, rows);
            if (scaling != nullptr) {
                // Takes the chunk's outputs from the scaled range back to the targets' units.
                predicted = scaling->UnscaleOutputs(predicted);
            }
            // Written from row first of result onward, in the order the engine returned them.
            std::copy(predicted.begin(), predicted.end(), out + first * outWidth);
        }
    }
    return result;
}

// Maps the Python layer's algorithm names to the engine's enumeration; names are compared exactly,
// so "iRprop+" is refused with a ValueError.
TrainAlgorithm AlgorithmOf(const std::string& name) {
    if (name == "backprop") {
        return TrainAlgorithm::kBackprop;
    }
    if (name == "irprop-") {
        return TrainAlgorithm::kIRpropMinus;
    }
    if (name == "irprop+") {
        return TrainAlgorithm::kIRpropPlus;
    }
    throw py::value_error("unknown algorithm '" + name + "'");
}

// The inverse of AlgorithmOf, used when a parameter file's options are handed back; a value
// outside the three listed is reported as backprop.
const char* AlgorithmName(TrainAlgorithm algorithm) {
    switch (algorithm) {
        case TrainAlgorithm::kBackprop:
            return "backprop";
        case TrainAlgorithm::kIRpropMinus:
            return "irprop-";
        case TrainAlgorithm::kIRpropPlus:
            return "irprop+";
    }
    return "backprop";
}

// The training options of a dict of the Python layer's names; keys it does not give keep their
// defaults.
TrainingOptions OptionsOf(const py::dict& given) {
    // Starts from the engine's defaults and overwrites only the keys given; has treats a key set
    // to None as absent, so {"epochs": 500, "momentum": None} changes epochs alone. Keys not read
    // here, such as the file names OptionsDict reports, are ignored, and a value that does not
    // convert makes its cast throw.
    TrainingOptions options;
    const auto has = [&](const char* key) { return given.contains(key) && !given[key].is_none(); };
    if (has("epochs")) {
        options.epochs = given["epochs"].cast<std::int32_t>();
    }
    if (has("learning_rate")) {
        // Learning rate and momentum are held as float, so a Python float loses precision here.
        options.learningRate = given["learning_rate"].cast<float>();
    }
    if (has("momentum")) {
        options.momentum = given["momentum"].cast<float>();
    }
    if (has("batch")) {
        options.batch = given["batch"].cast<bool>();
    }
    if (has("algorithm")) {
        options.algorithm = AlgorithmOf(given["algorithm"].cast<std::string>());
    }
    if (has("step_increase")) {
        options.stepIncrease = given["step_increase"].cast<double>();
    }
    if (has("step_decrease")) {
        options.stepDecrease = given["step_decrease"].cast<double>();
    }
    if (has("initial_step")) {
        options.initialStep = given["initial_step"].cast<double>();
    }
    if (has("min_step")) {
        options.minStep = given["min_step"].cast<double>();
    }
    if (has("max_step")) {
        options.maxStep = given["max_step"].cast<double>();
    }
    if (has("output_objective")) {
        options.outputObjective = given["output_objective"].cast<bool>();
    }
    if (has("train_centres")) {
        options.trainCentres = given["train_centres"].cast<bool>();
    }
    if (has("threads")) {
        options.threads = given["threads"].cast<std::int32_t>();
    }
    if (has("keep_best")) {
        options.keepBest = given["keep_best"].cast<bool>();
    }
    if (has("error_goal")) {
        // hasErrorGoal records that a goal was given; with the key absent or None no goal applies,
        // which matches the None that OptionsDict writes.
        options.hasErrorGoal = true;
        options.errorGoal = given["error_goal"].cast<double>();
    }
    if (has("stop_after")) {
        options.stopAfter = given["stop_after"].cast<std::int32_t>();
    }
    return options;
}

// The settings of a parameter file under the Python layer's names, with its files.
py::dict OptionsDict(const TrainingOptions& options) {
    // Mirrors OptionsOf key for key and adds the parameter file's features and file names, which
    // OptionsOf does not read back.
    py::dict d;
    d["epochs"] = options.epochs;
    d["learning_rate"] = static_cast<double>(options.learningRate);
    d["momentum"] = static_cast<double>(options.momentum);
    d["batch"] = options.batch;
    d["algorithm"] = AlgorithmName(options.algorithm);
    d["step_increase"] = options.stepIncrease;
    d["step_decrease"] = options.stepDecrease;
    d["initial_step"] = options.initialStep;
    d["min_step"] = options.minStep;
    d["max_step"] = options.maxStep;
    d["output_objective"] = options.outputObjective;
    d["train_centres"] = options.trainCentres;
    d["threads"] = options.threads;
    d["keep_best"] = options.keepBest;
    // None when no error goal is set, the form OptionsOf treats as absent.
    d["error_goal"] = options.hasErrorGoal ? py::object(py::float_(options.errorGoal)) : py::none();
    d["stop_after"] = options.stopAfter;
    d["features"] = options.features;
    d["weight_file"] = options.weightFile;
    d["training_file"] = options.trainingFile;
    d["validation_file"] = options.validationFile;
    d["scaling_file"] = options.scalingFile;
    return d;
}

// Trains network on the rows of x and y (and validates on xv, yv when given), scaling them with
// scaling when given. on_epoch, when not None, is called after every epoch with the epoch, its
// errors and TrainRuvo's epoch line. Returns the run's result and its learning curve.
py::dict Train(Network& network,
               const Rows& x,
               const Rows& y,
               const std::optional<Rows>& xv,
               const std::optional<Rows>& yv,
               const Scaling* scaling,
               const py::dict& given,
               const py::object& onEpoch) {
    // Options and data sets are built while the GIL is held, since they read numpy buffers and may
    // raise Python errors.
    TrainingOptions options = OptionsOf(given);
    DataSet training = MakeDataSet(x, y, scaling);
    std::optional<DataSet> validation;
    if (xv) {
        // Validation rows exist only when X_val is given; y_val may still be None, which gives a
        // validation set with no targets.
        validation = MakeDataSet(*xv, yv, scaling);
    }
    Trainer trainer(network, options);
    std::vector<EpochReport> curve;
    std::optional<py::error_already_set> failure;  // raised by on_epoch or a signal
    TrainingResult result;
    {
        // The run lets other Python threads proceed; the epoch callback takes the GIL back only
        // for its Python work.
        py::gil_scoped_release release;
        result = trainer.Run(
            training, validation ? &*validation : nullptr, [&](const EpochReport& report) {
                // The curve is a C++ vector, so it grows before the GIL is taken; every reported
                // epoch is kept, including one whose callback then fails.
                curve.push_back(report);
                py::gil_scoped_acquire acquire;
                try {
                    if (!onEpoch.is_none()) {
                        const py::object error =
                            report.validated ? py::object(py::float_(report.validationError))
                                             : py::object(py::none());
                        onEpoch(report.epoch, report.trainingError, error, EpochLine(report));
                    }
                    // Ctrl-C ends the run after the epoch.
                    if (PyErr_CheckSignals() != 0) {
                        throw py::error_already_set();
                    }
                } catch (py::error_already_set& e) {
                    // The error is held rather than thrown through the engine's Run, and false
                    // goes back to Run in place of true; the error is rethrown only after Run has
                    // returned and the GIL is held again.
                    failure.emplace(std::move(e));
                    return false;
                }
                return true;
            });
    }
    if (failure) {
        // Raises the original Python error, such as KeyboardInterrupt or whatever on_epoch raised,
        // and drops the run's curve and result.
        throw std::move(*failure);
    }
    // Each epoch becomes a tuple of epoch, training error, and validation error or None.
    py::list epochs;
    for (const EpochReport& report : curve) {
        epochs.append(py::make_tuple(
            report.epoch, report.trainingError,
            report.validated ? py::object(py::float_(report.validationError)) : py::none()));
    }
    py::dict out;
    out["curve"] = epochs;
    out["epochs"] = result.epochs;
    out["stop_message"] = result.stopMessage;
    out["best_epoch"] = result.bestEpoch;
    out["kept_best"] = result.keptBest;
    // True only when the run stopped because a value was not finite.
    out["not_finite"] = result.stop == StopReason::kNotFinite;
    return out;
}

}  // namespace
}  // namespace ruvo::python

PYBIND11_MODULE(_engine, m) {
    using namespace ruvo;
    using namespace ruvo::python;
    m.doc() = "The fuzzy network engine: networks, scalings and training over numpy arrays.";

    // The error classes are made first so that the translator registered below can raise them;
    // their dotted names make Python show them as ruvo.Error, ruvo.FileError and ruvo.DataError.
    ErrorTypes& types = Types();
    // The base derives from RuntimeError, so code that catches RuntimeError also catches every
    // engine error.
    types.base = NewErrorType("ruvo.Error", PyExc_RuntimeError,
                              "A failure of the engine, with its kind, file, line and column.");
    types.file =
        NewErrorType("ruvo.FileError", py::make_tuple(types.base, py::handle(PyExc_OSError)),
                     "A file that cannot be opened, read or written.");
    types.value =
        NewErrorType("ruvo.DataError", py::make_tuple(types.base, py::handle(PyExc_ValueError)),
                     "A value, data set or file content the engine refuses.");
    // The same classes are module attributes, so Python code can name them in except clauses.
    m.attr("Error") = types.base;
    m.attr("FileError") = types.file;
    m.attr("DataError") = types.value;
    // Only ruvo::Error is translated here; any other exception leaves the lambda and goes on to
    // pybind11's other translators.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) {
                std::rethrow_exception(p);
            }
        } catch (const Error& e) {
            Raise(e);
        }
    });

    // The constructor takes one name, minimum and maximum per column, with the target columns
    // last.
    py::class_<Scaling>(m, "Scaling", "Each column's fitted minimum and maximum.")
        .def(py::init([](const std::vector<std::string>& names, const std::vector<double>& mins,
                         const std::vector<double>& maxs, int targets, bool namesFromHeader,
                         const std::vector<std::string>& classes) {
                 // Refuses lists of different lengths and a target count below zero or above the
                 // column count; a target count equal to the column count makes every column a
                 // target.
                 if (names.size() != mins.size() || names.size() != maxs.size() || targets < 0 ||
                     static_cast<std::size_t>(targets) > names.size()) {
                     throw py::value_error("one name, minimum and maximum per column");
                 }
                 Scaling scaling;
                 scaling.namesFromHeader = namesFromHeader;
                 scaling.classes = classes;
                 // Example: five names with targets = 2 give first = 3, so columns 3 and 4 are
                 // marked as targets.
                 const std::size_t first = names.size() - static_cast<std::size_t>(targets);
                 for (std::size_t c = 0; c < names.size(); ++c) {
                     // Each column keeps its name, whether it is a target, and its minimum and
                     // maximum, in that order.
                     scaling.columns.push_back({names[c], c >= first, mins[c], maxs[c]});
                 }
                 return scaling;
             }),
             py::arg("names"), py::arg("mins"), py::arg("maxs"), py::arg("targets"),
             py::arg("names_from_header") = false, py::arg("classes") = std::vector<std::string>())
        .def_static("from_text", &Scaling::FromText, py::arg("text"),
                    py::arg("name") = "scaling text")
        .def_static("load", &Scaling::Load, py::arg("path"))
        .def("to_text", &Scaling::ToText)
        .def("save", &Scaling::Save, py::arg("path"))
        .def_property_readonly("inputs", &Scaling::Inputs)
        .def_property_readonly("classes", [](const Scaling& s) { return s.classes; })
        .def_property_readonly("names_from_header",
                               [](const Scaling& s) { return s.namesFromHeader; })
        .def_property_readonly("targets", &Scaling::Targets)
        .def_property_readonly("names",
                               [](const Scaling& s) {
                                   // names, mins and maxs each build a fresh list from the columns
                                   // on every access.
                                   std::vector<std::string> names;
                                   for (const ScalingColumn& c : s.columns) {
                                       names.push_back(c.name);
                                   }
                                   return names;
                               })
        .def_property_readonly("mins",
                               [](const Scaling& s) {
                                   std::vector<double> v;
                                   for (const ScalingColumn& c : s.columns) {
                                       v.push_back(c.min);
                                   }
                                   return v;
                               })
        .def_property_readonly("maxs",
                               [](const Scaling& s) {
                                   std::vector<double> v;
                                   for (const ScalingColumn& c : s.columns) {
                                       v.push_back(c.max);
                                   }
                                   return v;
                               })
        .def(py::pickle([](const Scaling& s) { return s.ToText(); },
                        [](const std::string& text) { return Scaling::FromText(text); }));

    // create passes its counts, weight limits and seed to Network::Create in a layout; copies use
    // the C++ copy constructor, and pickling goes through to_text and from_text.
    py::class_<Network>(m, "Network", "A six-layer fuzzy network.")
        .def_static(
            "create",
            [](const std::vector<int>& inputFunctions, int rules,
               const std::vector<int>& outputFunctions, double minWeight, double maxWeight,
               std::uint32_t seed) {
                NetworkLayout layout;
                layout.inputFunctions = inputFunctions;
                layout.rules = rules;
                layout.outputFunctions = outputFunctions;
                layout.minWeight = minWeight;
                layout.maxWeight = maxWeight;
                layout.seed = seed;
                return Network::Create(layout);
            },
            py::arg("input_functions"), py::arg("rules"), py::arg("output_functions"),
            py::arg("min_weight") = -0.5, py::arg("max_weight") = 0.5, py::arg("seed") = 1)
        .def_static("load", &Network::Load, py::arg("path"))
        .def_static("from_text", &Network::FromText, py::arg("text"),
                    py::arg("name") = "network text")
        .def("to_text", &Network::ToText)
        .def("save", &Network::Save, py::arg("path"))
        .def_property_readonly("carried_scaling", &Network::CarriedScaling)
        .def("carry", &Network::Carry, py::arg("scaling"))
        .def_property_readonly("inputs", &Network::Inputs)
        .def_property_readonly("outputs", &Network::Outputs)
        .def_property_readonly("rules", &Network::Rules)
        .def_property_readonly("input_functions", &Network::InputFunctions)
        .def_property_readonly("output_functions", &Network::OutputFunctions)
        .def_property_readonly("layer_sizes", &Network::LayerSizes)
        .def(
            "trainable_weights",
            [](const Network& n, bool centres) { return TrainableWeights(n, centres); },
            py::arg("centres") = false)
        .def(
            "predict",
            [](const Network& n, const Rows& x, const Scaling* scaling) {
                // A scaling of None arrives as a null pointer, so X reaches the network unscaled
                // and the outputs come back unchanged.
                return Predict(n, x, scaling);
            },
            py::arg("X"), py::arg("scaling") = nullptr)
        .def("__copy__", [](const Network& n) { return Network(n); })
        .def("__deepcopy__", [](const Network& n, const py::dict&) { return Network(n); })
        .def(py::pickle([](const Network& n) { return n.ToText(); },
                        [](const std::string& text) { return Network::FromText(text); }));

    // Builds a data set from X and y, scaled when a scaling is given, and has the engine derive a
    // network from it within the given function, rule and weight limits.
    m.def(
        "make_network",
        [](const Rows& x, const Rows& y, const Scaling* scaling, int functions, int outputFunctions,
           int maxRules, long maxWeights, std::uint32_t seed, int threads) {
            const DataSet rows = MakeDataSet(x, y, scaling);
            DataLayoutOptions options;
            options.functions = functions;
            options.outputFunctions = outputFunctions;
            options.maxRules = maxRules;
            options.maxWeights = maxWeights;
            options.seed = seed;
            options.threads = threads;
            // The GIL is released only for MakeNetwork and comes back when the lambda returns,
            // before pybind11 turns the result into a Python object.
            py::gil_scoped_release release;
            return MakeNetwork(rows, options);
        },
        py::arg("X"), py::arg("y"), py::arg("scaling"), py::arg("functions"),
        py::arg("output_functions"), py::arg("max_rules"), py::arg("max_weights"), py::arg("seed"),
        py::arg("threads"));
    // Every argument is required; X_val, y_val, scaling and on_epoch may be None.
    m.def("train", &Train, py::arg("network"), py::arg("X"), py::arg("y"), py::arg("X_val"),
          py::arg("y_val"), py::arg("scaling"), py::arg("options"), py::arg("on_epoch"));
    m.def(
        "read_parameter_file",
        [](const std::string& text, const std::string& name) {
            std::vector<ParameterWarning> warnings;
            const TrainingOptions options = ParseTrainingOptions(text, name, &warnings);
            py::dict d = OptionsDict(options);
            py::list notes;
            for (const ParameterWarning& w : warnings) {
                notes.append(name + ":" + std::to_string(w.line) + ": " + w.message);
            }
            d["warnings"] = notes;
            return d;
        },
        py::arg("text"), py::arg("name"));
    m.def(
        "load_data",
        [](const std::string& path, int csvTargets) {
            // Reads the file into two new float64 arrays of shape (rows, inputs) and (rows,
            // targets), returned with the column names; csv_targets goes to the engine unchanged.
            const DataSet data = DataSet::Load(path, csvTargets);
            const auto rows = static_cast<py::ssize_t>(data.Rows());
            py::array_t<double> x({rows, static_cast<py::ssize_t>(data.Inputs())});
            py::array_t<double> y({rows, static_cast<py::ssize_t>(data.Targets())});
            const std::vector<double> in = data.InputValues();
            const std::vector<double> out = data.TargetValues();
            std::copy(in.begin(), in.end(), x.mutable_data());
            std::copy(out.begin(), out.end(), y.mutable_data());
            return py::make_tuple(x, y, data.ColumnNames());
        },
        py::arg("path"), py::arg("csv_targets") = 0);
}
