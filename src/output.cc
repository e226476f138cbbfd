/*
 * Builds the whole trace line first, so one Write call carries it.
 */
#include "output.h"

#include <string>

namespace kalk {

void Sink::Trace(std::string_view who, std::string_view message) const {
  std::string line = "DEBUG(";
  line += who;
  line += "): ";
  line += message;
  line.push_back('\n');
  Write(line);
}

}  // namespace kalk
