/*
 * Flattens a frame into one string, passing header names and values through escapeHeader() unless
 * escaping is off or the command is CONNECT or CONNECTED.
 */
#include "stomp/stomp_frame_writer.h"

#include "stomp/stomp_header_escaping.h"

namespace pellora::stomp {

std::string StompFrameWriter::write(const StompFrame& frame) const {
  const bool escape = escaping_ && frame.command != "CONNECT" && frame.command != "CONNECTED";
  std::string wire = frame.command;
  wire += '\n';
  for (const auto& [name, value] : frame.headers) {
    wire += escape ? escapeHeader(name) : name;
    wire += ':';
    wire += escape ? escapeHeader(value) : value;
    wire += '\n';
  }
  wire += '\n';
  wire += frame.body;
  // Added as a char, since a "\0" literal would append nothing.
  wire += '\0';
  return wire;
}

}  // namespace pellora::stomp
