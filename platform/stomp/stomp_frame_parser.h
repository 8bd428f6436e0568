#pragma once

#include "stomp/stomp_frame.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pellora::stomp {

// One thing found in the incoming byte stream.
struct StompParseEvent {
  enum class Kind {
    // A complete frame, in `frame`.
    frame,
    // A line feed (or CR LF) between frames: the peer's heart-beat.
    heartBeat,
    // A frame that ended (at its NUL or content-length) but whose head could not be read: a NUL
    // before the blank line, a header line without a colon, an undefined escape sequence. It is
    // skipped and the stream goes on after it.
    malformedFrame,
    // The stream can no longer be followed: a frame larger than the limit, or no NUL where the
    // content-length says the frame ends. The parser stops; the connection has to go.
    protocolError,
  };
  Kind kind;
  StompFrame frame;
};

// Reads frames from a stream of bytes that arrives in arbitrary pieces: one frame may be split
// across several pieces and one piece may hold several frames. Bodies end after "content-length"
// bytes when that header holds a number, otherwise at the first NUL. Headers that repeat are all
// kept; unknown ones are simply passed on.
class StompFrameParser {
 public:
  static constexpr std::size_t kDefaultMaxFrameSize = 1024 * 1024;

  // `maxFrameSize` bounds one frame from its command to its NUL, so a peer cannot make us buffer
  // without end.
  explicit StompFrameParser(std::size_t maxFrameSize = kDefaultMaxFrameSize);

  // STOMP 1.2 header escaping for frames whose head is read from now on; off at first, because
  // CONNECTED is never escaped and tells whether the session escapes.
  void setHeaderEscaping(bool on) { escaping_ = on; }
  void feed(std::string_view bytes);
  // The next complete item, or nothing until more bytes arrive (or ever, once failed).
  std::optional<StompParseEvent> next();
  bool failed() const { return failed_; }

 private:
  enum class Step { needMore, done, endedEarly, unfollowable };

  Step readHead();
  Step readBody();
  void addHeader(std::string_view line);
  Step takeContentLength();
  StompParseEvent finishFrame(StompParseEvent::Kind kind);
  StompParseEvent fail();

  std::size_t maxFrameSize_;
  bool escaping_ = false;
  bool failed_ = false;
  std::string buffer_;
  // Start of the bytes not consumed yet; while a frame is being read, the start of that frame.
  std::size_t start_ = 0;
  bool inFrame_ = false;
  std::size_t scan_ = 0;
  std::size_t lineStart_ = 0;
  std::size_t bodyStart_ = std::string::npos;
  std::optional<std::size_t> contentLength_;
  bool malformed_ = false;
  StompFrame frame_;
};

}  // namespace pellora::stomp
