#ifndef RUVO_ENGINE_LOADING_H
#define RUVO_ENGINE_LOADING_H

// Loading what the programs work on: a fuzzy network file and the data sets recalled or trained
// on, with the checks that they fit each other. Failures leave as Error (or the readers'
// FileTools::Error), to be reported by ReportFailures.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "FileHandler/Filer.h"
#include "NeuralNets/TBasicNetwork.h"
#include "Ruvo/TRuvo.h"
#include "ruvo/data.h"

namespace ruvo {

// Why fileName cannot be read, as the system words it (an errno value), or 0 when it can.
int WhyUnreadable(const std::string& fileName);

// Loads the network file, which must hold a six-layer fuzzy (RUVO) network; never null. A file
// that cannot be read raises Error (kFile) with the output line "Error on File Open" and the
// system's reason; a fault of its contents Error (kFormat) naming the file and line, with the
// reader's own message as the output line.
std::unique_ptr<TRuvo> LoadRuvoNetwork(const std::string& fileName);

// How the messages about the training set name its file.
extern const DataFileRole kTrainingSetRole;

// The number of outputs of the network: the target columns of a CSV data set.
int NetworkOutputs(const TRuvo& network);

// Loads the first data set of a data-set file, or a CSV file (FileHandler/CsvFile.h tells which
// is which) whose last csvTargets columns are the targets; never null. *notes, when given,
// receives what the reader noticed (targets outside [0, 1]); *columnNames, when given, the CSV
// header's column names (left empty for a file without them). A CSV fault is reported as
// "FILE:LINE:COLUMN: read as CSV: message" (without the column, or line and column, where they do
// not apply); a file of either format that changes while it is read as "FILE: the file changed
// while it was read"; a fault of a data-set file as Error (kFormat) as for a network file.
std::unique_ptr<Data> LoadDataSet(const std::string& fileName,
                                  const DataFileRole& role,
                                  int csvTargets,
                                  DataSetNotes* notes = nullptr,
                                  std::vector<std::string>* columnNames = nullptr);

// Checks that the data set fits the network: at least one row; the delivered input columns
// (after the feature selection, when features is not empty) match the network's inputs; the
// output columns match its outputs, or are absent when targetsOptional. Then applies the
// selection.
void FitDataSet(const std::string& fileName,
                const DataFileRole& role,
                const std::vector<std::int32_t>& features,
                bool targetsOptional,
                const TRuvo& network,
                Data* data);

}  // namespace ruvo

#endif
