#ifndef RUVO_ENGINE_CARRIED_H
#define RUVO_ENGINE_CARRIED_H

// The scaling a network carries: the data's units, column names and classes, written into the
// network file as a comment before [NeuralNetwork], so that every network reader skips it and
// this one reads it back:
//
//   /* carried scaling
//   # RuvoData scaling
//   # kind minimum maximum name
//   input 0 80 age
//   target 25 346 progression
//   */
//   [NeuralNetwork]
//   ...
//
// The first line is exactly kCarriedStart and the block ends at the first line that is exactly
// "*/"; between them stands the scaling file's text (Engine/Scaling.h), with every '%' written as
// "%25" and every '*' as "%2A" so that no name can open or close a comment. A file that does not
// start with kCarriedStart carries nothing, whatever comments it holds.

#include <optional>
#include <string>

#include "Ruvo/TRuvo.h"
#include "ruvo/error.h"
#include "ruvo/scaling.h"

namespace ruvo {

// The first line of a carried scaling.
extern const char kCarriedStart[];

// The comment block that carries scaling, ending in a line end.
std::string CarriedText(const Scaling& scaling);

// The scaling carried at the start of a network file's text (the whole text or at least its
// carried block), none when it does not start with kCarriedStart. A fault raises Error (kFormat)
// "name:LINE: message", the line counted in the file.
std::optional<Scaling> ReadCarried(const std::string& text, const std::string& name);

// The carried block at the start of the file path as text (empty when it has none); reads no
// further than the block. Throws Error (kFile) when the file cannot be read.
std::string CarriedBlockOfFile(const std::string& path);

// Throws Error of kind when scaling's columns are not network's inputs and outputs or its classes
// are neither none nor one per target; name names the scaling in the message.
void CheckCarriedFits(const Scaling& scaling,
                      const TRuvo& network,
                      Error::Kind kind,
                      const std::string& name);

}  // namespace ruvo

#endif
