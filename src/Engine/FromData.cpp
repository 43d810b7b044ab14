// A network laid out from its training rows (ruvo/fromdata.h): centres at the data's quantiles,
// an always-firing bias rule, one rule per input function, rules for the combinations the rows
// vote for, and starting weights that point each rule at its rows' targets.

#include "Engine/FromData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <thread>

#include "Engine/Access.h"
#include "NeuralNets/TBasicConnections.h"
#include "ruvo/data.h"
#include "ruvo/fromdata.h"
#include "ruvo/split.h"
#include "ruvo/training.h"

namespace ruvo {

namespace {

// The starting weights: a rule's arcs span w between its own function and the others, and its
// action arcs are +-kAction. (+-3 started the action layer so far below sigmoid(0) that some runs
// stalled; +-1 trained well on every layout tried.)
constexpr double kSpan = 4.0;
constexpr double kAction = 1.0;
// The least support of a combination: 1 % of the rows, and at least this.
constexpr int kMinSupport = 10;
// The bias rule's frozen arcs: its net input is this whatever the input, sigmoid(8) = 0.9997.
constexpr double kBiasNet = 8.0;
// An inner centre lies at least this far above the centre before it and below 1: a triangle
// needs a width.
constexpr double kMinGap = 1e-9;
// The most rules a made network has.
constexpr int kMaxRules = 10000;
// The automatic choice of functions: the counts tried, the share of rows it validates on, the
// recommended training of each trial run, and how close to the lowest validation error a layout
// with fewer weights may come and still be taken.
constexpr int kAutoCounts[] = {2, 3, 5};
constexpr double kAutoValidation = 0.2;
constexpr int kAutoEpochs = 300;
constexpr double kAutoInitialStep = 0.001;
constexpr double kAutoMaxStep = 0.05;
constexpr double kAutoTolerance = 0.02;

Error Invalid(const std::string& message) {
    return Error(Error::Kind::kInvalidArgument, message);
}

// One rule of a layout: its antecedents (input, function) and the rows it stands for.
struct RuleSpec {
    std::vector<std::pair<int, int>> antecedents;  // empty for the bias rule
    const std::vector<int>* rows = nullptr;        // null: every row
};

// The index of the centre nearest to value (the lower one on a tie).
int Nearest(const std::vector<double>& centres, double value) {
    int best = 0;
    for (int s = 1; s < static_cast<int>(centres.size()); ++s) {
        if (std::fabs(centres[static_cast<std::size_t>(s)] - value) <
            std::fabs(centres[static_cast<std::size_t>(best)] - value)) {
            best = s;
        }
    }
    return best;
}

Network Lay(const DataSet& data,
            const DataLayoutOptions& options,
            int functions,
            CentreSpacing spacing) {
    const int rows = data.Rows();
    const int inputs = data.Inputs();
    const int targets = data.Targets();
    const std::vector<double> x = data.InputValues();
    const std::vector<double> y = data.TargetValues();
    const auto at = [](int r, int c, int width) {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(c);
    };

    // The functions of every input and output.
    std::vector<ColumnFunctions> in(static_cast<std::size_t>(inputs));
    for (int i = 0; i < inputs; ++i) {
        std::vector<double> column(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            column[static_cast<std::size_t>(r)] = x[at(r, i, inputs)];
        }
        in[static_cast<std::size_t>(i)] = PlaceFunctions(std::move(column), functions, spacing);
    }
    std::vector<std::vector<double>> outCentres;
    for (int o = 0; o < targets; ++o) {
        std::vector<double> column(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            column[static_cast<std::size_t>(r)] = y[at(r, o, targets)];
        }
        outCentres.push_back(
            PlaceFunctions(std::move(column), options.outputFunctions, CentreSpacing::kQuantiles)
                .centres);
    }

    // Each row's strongest function per input, and the inputs by relevance.
    std::vector<std::vector<int>> strongest(static_cast<std::size_t>(inputs));
    std::vector<std::pair<double, int>> relevance;
    for (int i = 0; i < inputs; ++i) {
        const ColumnFunctions& f = in[static_cast<std::size_t>(i)];
        std::vector<int>& bins = strongest[static_cast<std::size_t>(i)];
        bins.resize(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            bins[static_cast<std::size_t>(r)] = StrongestFunction(f.centres, x[at(r, i, inputs)]);
        }
        if (!f.constant) {
            relevance.emplace_back(Relevance(bins, y, targets), i);
        }
    }
    std::stable_sort(relevance.begin(), relevance.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });

    // The rows of every (input, function): the rows of its additive rule.
    std::vector<std::vector<std::vector<int>>> binRows(static_cast<std::size_t>(inputs));
    for (int i = 0; i < inputs; ++i) {
        auto& perFunction = binRows[static_cast<std::size_t>(i)];
        perFunction.resize(in[static_cast<std::size_t>(i)].centres.size());
        for (int r = 0; r < rows; ++r) {
            perFunction[static_cast<std::size_t>(
                            strongest[static_cast<std::size_t>(i)][static_cast<std::size_t>(r)])]
                .push_back(r);
        }
    }

    // The candidate rules in the order they are taken: bias, additive, combinations.
    std::vector<RuleSpec> candidates;
    candidates.push_back(RuleSpec{});
    for (const auto& [score, i] : relevance) {
        const auto& perFunction = binRows[static_cast<std::size_t>(i)];
        for (int s = 0; s < static_cast<int>(perFunction.size()); ++s) {
            candidates.push_back(RuleSpec{{{i, s}}, &perFunction[static_cast<std::size_t>(s)]});
        }
    }
    std::vector<int> antecedents;
    for (const auto& entry : relevance) {
        if (static_cast<int>(antecedents.size()) < options.antecedents) {
            antecedents.push_back(entry.second);
        }
    }
    std::vector<Combination> combinations;
    if (antecedents.size() >= 2) {
        std::vector<std::vector<int>> votes;
        for (int i : antecedents) {
            votes.push_back(strongest[static_cast<std::size_t>(i)]);
        }
        const int support =
            options.minSupport > 0 ? options.minSupport : std::max(kMinSupport, (rows + 50) / 100);
        combinations = VoteCombinations(votes, support);
        for (const Combination& c : combinations) {
            RuleSpec rule;
            for (std::size_t k = 0; k < antecedents.size(); ++k) {
                rule.antecedents.emplace_back(antecedents[k], c.functions[k]);
            }
            rule.rows = &c.rows;
            candidates.push_back(std::move(rule));
        }
    }

    // Take rules while the trainable weights stay within the rows and all weights within
    // maxWeights.
    int conditions = 0;
    std::vector<int> firstCondition;
    for (const ColumnFunctions& f : in) {
        firstCondition.push_back(conditions);
        conditions += static_cast<int>(f.centres.size());
    }
    int actions = 0;
    for (const auto& centres : outCentres) {
        actions += static_cast<int>(centres.size());
    }
    // The bias rule's arcs come from the first input with functions that vary, so that no arc
    // leaves a constant input (from input 0 when every input is constant).
    int biasInput = 0;
    for (int i = 0; i < inputs; ++i) {
        if (!in[static_cast<std::size_t>(i)].constant) {
            biasInput = i;
            break;
        }
    }
    const long biasArcs = static_cast<long>(in[static_cast<std::size_t>(biasInput)].centres.size());
    long trainable = conditions + actions;
    long all = trainable;
    if (options.maxWeights > 0 && all + biasArcs + actions > options.maxWeights) {
        throw Invalid("the most weights, " + std::to_string(options.maxWeights) +
                      ", leave no room for the centres and the bias rule, " +
                      std::to_string(all + biasArcs + actions) + " weights");
    }
    const int cap = options.maxRules > 0 ? std::min(options.maxRules, kMaxRules) : kMaxRules;
    std::vector<const RuleSpec*> taken;
    for (const RuleSpec& rule : candidates) {
        long cost = actions;
        for (const auto& antecedent : rule.antecedents) {
            cost +=
                static_cast<long>(in[static_cast<std::size_t>(antecedent.first)].centres.size());
        }
        const long frozen = rule.antecedents.empty() ? biasArcs : 0;
        if (static_cast<int>(taken.size()) >= cap || (!taken.empty() && trainable + cost > rows) ||
            (options.maxWeights > 0 && all + cost + frozen > options.maxWeights)) {
            break;
        }
        trainable += cost;
        all += cost + frozen;
        taken.push_back(&rule);
    }

    // The weights of the taken rules.
    const int numRules = static_cast<int>(taken.size());
    WeightLayer ruleWeights;
    ruleWeights.from = conditions;
    ruleWeights.to = numRules;
    ruleWeights.values.assign(static_cast<std::size_t>(conditions) * numRules, 0.0);
    ruleWeights.arcs.assign(ruleWeights.values.size(), ArcState::kAbsent);
    WeightLayer actionWeights;
    actionWeights.from = numRules;
    actionWeights.to = actions;
    actionWeights.values.assign(static_cast<std::size_t>(numRules) * actions, 0.0);
    actionWeights.arcs.assign(actionWeights.values.size(), ArcState::kTrainable);

    for (int t = 0; t < numRules; ++t) {
        const RuleSpec& rule = *taken[static_cast<std::size_t>(t)];
        const auto set = [&](int condition, double value, ArcState state) {
            const std::size_t cell = static_cast<std::size_t>(condition) * numRules + t;
            ruleWeights.values[cell] = value;
            ruleWeights.arcs[cell] = state;
        };
        if (rule.antecedents.empty()) {
            const int first = firstCondition[static_cast<std::size_t>(biasInput)];
            for (std::size_t s = 0; s < in[static_cast<std::size_t>(biasInput)].centres.size();
                 ++s) {
                set(first + static_cast<int>(s), kBiasNet, ArcState::kFrozen);
            }
        } else {
            const double d = static_cast<double>(rule.antecedents.size());
            const double b = -kSpan * (d - 0.5) / d;
            for (const auto& [i, own] : rule.antecedents) {
                const int first = firstCondition[static_cast<std::size_t>(i)];
                for (std::size_t s = 0; s < in[static_cast<std::size_t>(i)].centres.size(); ++s) {
                    set(first + static_cast<int>(s), static_cast<int>(s) == own ? b + kSpan : b,
                        ArcState::kTrainable);
                }
            }
        }
        // Towards each output's function nearest to the mean target of the rule's rows (all rows
        // for the bias rule and for a function no row holds most strongly).
        const bool own = rule.rows != nullptr && !rule.rows->empty();
        int a = 0;
        for (int o = 0; o < targets; ++o) {
            double sum = 0.0;
            if (own) {
                for (int r : *rule.rows) {
                    sum += y[at(r, o, targets)];
                }
            } else {
                for (int r = 0; r < rows; ++r) {
                    sum += y[at(r, o, targets)];
                }
            }
            const double mean = sum / (own ? static_cast<double>(rule.rows->size()) : rows);
            const auto& centres = outCentres[static_cast<std::size_t>(o)];
            const int nearest = Nearest(centres, mean);
            for (int s = 0; s < static_cast<int>(centres.size()); ++s, ++a) {
                actionWeights.values[static_cast<std::size_t>(t) * actions + a] =
                    s == nearest ? kAction : -kAction;
            }
        }
    }

    std::vector<std::vector<double>> inCentres;
    for (const ColumnFunctions& f : in) {
        inCentres.push_back(f.centres);
    }
    return BuildNetwork(inCentres, outCentres, numRules, ruleWeights, actionWeights);
}

// A layout the automatic choice settles on.
struct Choice {
    int functions;
    CentreSpacing spacing;
};

// The functions per input and the spacing of their centres whose network, trained with the
// recommended recipe on most of the rows, recalls the rest best; of the layouts within
// kAutoTolerance of the best, the one with the fewest weights.
Choice ChooseLayout(const DataSet& data, const DataLayoutOptions& options) {
    const RowSplit split = SplitRows(data.Rows(), kAutoValidation, options.seed);
    const DataSet training = SelectRows(data, split.train);
    const DataSet validation = SelectRows(data, split.test);
    TrainingOptions method;
    method.algorithm = TrainAlgorithm::kIRpropMinus;
    method.outputObjective = true;
    method.initialStep = kAutoInitialStep;
    method.maxStep = kAutoMaxStep;
    method.epochs = kAutoEpochs;
    std::vector<CentreSpacing> spacings;
    if (options.spacing == CentreSpacing::kAuto) {
        spacings = {CentreSpacing::kQuantiles, CentreSpacing::kEven};
    } else {
        spacings = {options.spacing};
    }
    struct Trial {
        Choice choice;
        DataSet training;  // each trial's own copies: a trainer moves through its rows
        DataSet validation;
        long weights = 0;
        double error = std::numeric_limits<double>::infinity();
        std::exception_ptr failure;
    };
    std::vector<Trial> trials;
    for (CentreSpacing spacing : spacings) {
        for (int count : kAutoCounts) {
            if (count == 2 && spacing != spacings.front()) {
                continue;  // two functions have no inner centres: the spacing changes nothing
            }
            trials.push_back(Trial{{count, spacing},
                                   training,
                                   validation,
                                   0,
                                   std::numeric_limits<double>::infinity(),
                                   nullptr});
        }
    }

    // The trials are independent and each runs on one thread, so running them side by side
    // gives every trial the digits it gets alone.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t k; (k = next++) < trials.size();) {
            Trial& trial = trials[k];
            try {
                Network network =
                    Lay(trial.training, options, trial.choice.functions, trial.choice.spacing);
                trial.weights = TrainableWeights(network, true);
                Trainer trainer(network, method);
                trainer.Run(trial.training, &trial.validation, [&](const EpochReport& report) {
                    trial.error = std::min(trial.error, report.validationError);
                    return true;
                });
            } catch (...) {
                trial.failure = std::current_exception();
            }
        }
    };
    const unsigned cores = options.threads > 0 ? static_cast<unsigned>(options.threads)
                                               : std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < std::min<std::size_t>(cores, trials.size()); ++t) {
        helpers.emplace_back(work);
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }

    // A layout that the options refuse (more centres than maxWeights leaves room for) is left
    // out; any other failure is the choice's. With no layout left, the first refusal stands.
    double lowest = std::numeric_limits<double>::infinity();
    std::exception_ptr refusal;
    for (Trial& trial : trials) {
        if (!trial.failure) {
            lowest = std::min(lowest, trial.error);
            continue;
        }
        try {
            std::rethrow_exception(trial.failure);
        } catch (const Error& e) {
            if (e.kind() != Error::Kind::kInvalidArgument) {
                throw;
            }
            if (!refusal) {
                refusal = trial.failure;
            }
        }
    }
    // Trials are in a fixed order, so the first of equally small layouts wins the same way on
    // every machine.
    const Trial* best = nullptr;
    for (const Trial& trial : trials) {
        if (!trial.failure && trial.error <= lowest * (1.0 + kAutoTolerance) &&
            (best == nullptr || trial.weights < best->weights)) {
            best = &trial;
        }
    }
    if (best == nullptr && refusal) {
        std::rethrow_exception(refusal);
    }
    return best != nullptr ? best->choice : Choice{kAutoCounts[0], spacings.front()};
}

}  // namespace

double Quantile(const std::vector<double>& sorted, double p) {
    const double position = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    if (below + 1 >= sorted.size()) {
        return sorted.back();
    }
    const double share = position - static_cast<double>(below);
    return sorted[below] + share * (sorted[below + 1] - sorted[below]);
}

ColumnFunctions PlaceFunctions(std::vector<double> values, int count, CentreSpacing spacing) {
    std::sort(values.begin(), values.end());
    std::vector<double> distinct = values;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    ColumnFunctions result;
    if (distinct.size() == 1) {
        result.constant = true;
        for (int s = 0; s < count; ++s) {
            result.centres.push_back(static_cast<double>(s) / (count - 1));
        }
        return result;
    }
    if (static_cast<int>(distinct.size()) <= count) {
        result.centres = distinct;
        return result;
    }
    if (spacing == CentreSpacing::kEven) {
        for (int s = 0; s < count; ++s) {
            result.centres.push_back(static_cast<double>(s) / (count - 1));
        }
        return result;
    }
    // The inner quantiles that lie inside (0, 1) and above the previous centre, each at least
    // kMinGap from its neighbours: where many rows share one value, quantiles coincide, and the
    // column gets fewer functions instead of triangles of no width.
    std::vector<double>& c = result.centres;
    c.push_back(0.0);
    for (int s = 1; s + 1 < count; ++s) {
        const double q = Quantile(values, static_cast<double>(s) / (count - 1));
        if (q >= c.back() + kMinGap && q <= 1.0 - kMinGap) {
            c.push_back(q);
        }
    }
    c.push_back(1.0);
    return result;
}

int StrongestFunction(const std::vector<double>& centres, double x) {
    const int last = static_cast<int>(centres.size()) - 1;
    if (x <= centres.front()) {
        return 0;
    }
    if (x >= centres.back()) {
        return last;
    }
    int k = 0;
    while (k + 1 < last && x >= centres[static_cast<std::size_t>(k) + 1]) {
        ++k;
    }
    // Between centres k and k + 1: k's degree falls from 1 to 0 as the next one's rises.
    const double left = centres[static_cast<std::size_t>(k)];
    const double right = centres[static_cast<std::size_t>(k) + 1];
    const double degree = (right - x) / (right - left);
    return degree >= 0.5 ? k : k + 1;
}

double Relevance(const std::vector<int>& bins,
                 const std::vector<double>& targets,
                 int targetCount) {
    const std::size_t rows = bins.size();
    const int binCount = rows == 0 ? 0 : *std::max_element(bins.begin(), bins.end()) + 1;
    double explained = 0.0;
    double total = 0.0;
    for (int o = 0; o < targetCount; ++o) {
        std::vector<double> sum(static_cast<std::size_t>(binCount), 0.0);
        std::vector<double> count(static_cast<std::size_t>(binCount), 0.0);
        double all = 0.0;
        for (std::size_t r = 0; r < rows; ++r) {
            const double value =
                targets[r * static_cast<std::size_t>(targetCount) + static_cast<std::size_t>(o)];
            sum[static_cast<std::size_t>(bins[r])] += value;
            count[static_cast<std::size_t>(bins[r])] += 1.0;
            all += value;
        }
        const double mean = all / static_cast<double>(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            const double value =
                targets[r * static_cast<std::size_t>(targetCount) + static_cast<std::size_t>(o)];
            total += (value - mean) * (value - mean);
        }
        for (int b = 0; b < binCount; ++b) {
            if (count[static_cast<std::size_t>(b)] > 0.0) {
                const double binMean =
                    sum[static_cast<std::size_t>(b)] / count[static_cast<std::size_t>(b)];
                explained +=
                    count[static_cast<std::size_t>(b)] * (binMean - mean) * (binMean - mean);
            }
        }
    }
    return total > 0.0 ? explained / total : 0.0;
}

std::vector<Combination> VoteCombinations(const std::vector<std::vector<int>>& strongest,
                                          int minSupport) {
    std::map<std::vector<int>, std::vector<int>> votes;
    const std::size_t rows = strongest.empty() ? 0 : strongest.front().size();
    for (std::size_t r = 0; r < rows; ++r) {
        std::vector<int> key;
        for (const auto& input : strongest) {
            key.push_back(input[r]);
        }
        votes[key].push_back(static_cast<int>(r));
    }
    std::vector<Combination> result;
    for (auto& [functions, voters] : votes) {
        if (static_cast<int>(voters.size()) >= minSupport) {
            result.push_back(Combination{functions, std::move(voters)});
        }
    }
    // The map gave them in ascending order of functions; a stable sort keeps it among equals.
    std::stable_sort(result.begin(), result.end(), [](const Combination& a, const Combination& b) {
        return a.rows.size() > b.rows.size();
    });
    return result;
}

Network BuildNetwork(const std::vector<std::vector<double>>& inputCentres,
                     const std::vector<std::vector<double>>& outputCentres,
                     int rules,
                     const WeightLayer& ruleWeights,
                     const WeightLayer& actionWeights) {
    NetworkLayout layout;
    for (const auto& centres : inputCentres) {
        layout.inputFunctions.push_back(static_cast<int>(centres.size()));
    }
    for (const auto& centres : outputCentres) {
        layout.outputFunctions.push_back(static_cast<int>(centres.size()));
    }
    layout.rules = rules;
    layout.minWeight = 0.0;
    layout.maxWeight = 0.0;
    Network network = Network::Create(layout);
    const int conditions =
        std::accumulate(layout.inputFunctions.begin(), layout.inputFunctions.end(), 0);
    const int actions =
        std::accumulate(layout.outputFunctions.begin(), layout.outputFunctions.end(), 0);
    const auto fits = [](const WeightLayer& layer, int from, int to) {
        const std::size_t cells = static_cast<std::size_t>(from) * static_cast<std::size_t>(to);
        return layer.from == from && layer.to == to && layer.values.size() == cells &&
               layer.arcs.size() == cells;
    };
    if (!fits(ruleWeights, conditions, rules) || !fits(actionWeights, rules, actions)) {
        throw Invalid("the weight layers do not fit the network's layers");
    }
    TRuvo& net = EngineAccess::Of(network);
    Guarded("", [&] {
        int j = 0;
        for (std::size_t i = 0; i < inputCentres.size(); ++i) {
            for (double centre : inputCentres[i]) {
                net.SetWeightValue(1, static_cast<int>(i), j++, centre);
            }
        }
        int a = 0;
        for (std::size_t o = 0; o < outputCentres.size(); ++o) {
            for (double centre : outputCentres[o]) {
                net.SetWeightValue(4, a++, static_cast<int>(o), centre);
            }
        }
        for (int k = 2; k <= 3; ++k) {
            const WeightLayer& layer = k == 2 ? ruleWeights : actionWeights;
            TBasicConnections* matrix = net.priv_conns_index[k + 1][k];
            for (int f = 0; f < layer.from; ++f) {
                for (int t = 0; t < layer.to; ++t) {
                    const std::size_t cell = static_cast<std::size_t>(f) * layer.to + t;
                    switch (layer.arcs[cell]) {
                        case ArcState::kAbsent:
                            matrix->PruneWeight(f, t);
                            break;
                        case ArcState::kFrozen:
                            net.SetWeightValue(k, f, t, layer.values[cell]);
                            net.FreezeWeight(k, t, f);
                            break;
                        case ArcState::kTrainable:
                            net.SetWeightValue(k, f, t, layer.values[cell]);
                            break;
                    }
                }
            }
        }
    });
    return network;
}

Network MakeNetwork(const DataSet& scaledRows, const DataLayoutOptions& options) {
    if (scaledRows.Targets() < 1) {
        throw Invalid("a network is made from rows with targets");
    }
    if (scaledRows.Rows() < 2) {
        throw Invalid("a network is made from at least 2 rows");
    }
    if (options.functions != 0 && options.functions < 2) {
        throw Invalid("every input needs at least 2 membership functions (0 chooses)");
    }
    if (options.outputFunctions < 2) {
        throw Invalid("every output needs at least 2 membership functions");
    }
    if (options.maxRules < 0 || options.antecedents < 1 || options.minSupport < 0) {
        throw Invalid(
            "the most rules and the support of a combination must not be negative, and "
            "the antecedent inputs must be at least 1");
    }
    if (options.functions > 100 || options.outputFunctions > 100) {
        throw Invalid("at most 100 membership functions per input or output");
    }
    for (const std::vector<double>& values :
         {scaledRows.InputValues(), scaledRows.TargetValues()}) {
        if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) {
            throw Invalid("the rows hold a value that is not a finite number");
        }
    }
    if (options.maxWeights < 0) {
        throw Invalid("the most weights must not be negative");
    }
    if (options.threads < 0) {
        throw Invalid("the threads must not be negative (0: one a core)");
    }
    Choice choice{options.functions, options.spacing == CentreSpacing::kEven
                                         ? CentreSpacing::kEven
                                         : CentreSpacing::kQuantiles};
    if (options.functions == 0) {
        if (scaledRows.Rows() < 10) {
            throw Invalid("choosing the functions per input needs at least 10 rows");
        }
        choice = ChooseLayout(scaledRows, options);
    }
    return Lay(scaledRows, options, choice.functions, choice.spacing);
}

long TrainableWeights(const Network& network, bool centres) {
    long count = 0;
    for (int k = 1; k <= 4; ++k) {
        if ((k == 1 || k == 4) && !centres) {
            continue;
        }
        const WeightLayer layer = network.Weights(k);
        count += std::count(layer.arcs.begin(), layer.arcs.end(), ArcState::kTrainable);
    }
    return count;
}

}  // namespace ruvo
