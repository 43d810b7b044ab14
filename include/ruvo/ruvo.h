#ifndef RUVO_RUVO_H
#define RUVO_RUVO_H

// The library's whole public interface: networks, networks made from data, data sets and their
// splits, scalings, training, rules, importances, class figures, safe file writing, and the one
// error type every call reports its failures with.

#include "ruvo/classes.h"
#include "ruvo/data.h"
#include "ruvo/error.h"
#include "ruvo/files.h"
#include "ruvo/fromdata.h"
#include "ruvo/importance.h"
#include "ruvo/network.h"
#include "ruvo/rules.h"
#include "ruvo/scaling.h"
#include "ruvo/split.h"
#include "ruvo/text.h"
#include "ruvo/training.h"

#endif
