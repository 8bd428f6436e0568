/*
 * Cuts a byte stream into STOMP frames and heart-beats, keeping its place between calls. `feed`
 * appends bytes and `next` is then called until it gives nothing; it reads the head, checks the
 * content-length, and reads the body. Positions are offsets into `buffer_`, with `start_` marking
 * the frame in progress, so reading resumes where the bytes ran out. A bad head costs one frame,
 * while a lost frame boundary stops the parser for good.
 */
#include "stomp/stomp_frame_parser.h"

#include "stomp/stomp_header_escaping.h"

#include <charconv>
#include <utility>

namespace pellora::stomp {

namespace {

using Kind = StompParseEvent::Kind;

// A content-length counts only when it is a plain decimal number.
std::optional<std::size_t> decimal(std::string_view text, bool& tooLarge) {
  if (text.empty()) return std::nullopt;
  // Checked up front because `from_chars` would accept the leading digits of "12a". Such a value
  // counts as no length, and the body then ends at its first NUL.
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Kept apart from "not a number": a length that overflows must stop the stream, not fall back
    // to searching for a NUL.
    tooLarge = true;
    return std::nullopt;
  }
  return value;
}

}  // namespace

StompFrameParser::StompFrameParser(std::size_t maxFrameSize) : maxFrameSize_(maxFrameSize) {}

void StompFrameParser::feed(std::string_view bytes) {
  if (failed_) return;
  // Drop what has been consumed; the offsets of a frame in progress move with it.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    // With 10 bytes consumed, a line that began at offset 25 now begins at 15. Outside a frame
    // these offsets are stale, and `next` sets them afresh.
    if (inFrame_) {
      scan_ -= start_;
      lineStart_ -= start_;
      if (bodyStart_ != std::string::npos) bodyStart_ -= start_;
    }
    start_ = 0;
  }
  buffer_.append(bytes);
}

std::optional<StompParseEvent> StompFrameParser::next() {
  if (failed_) return std::nullopt;
  if (!inFrame_) {
    if (start_ == buffer_.size()) return std::nullopt;
    if (buffer_[start_] == '\n') {
      ++start_;
      return StompParseEvent{Kind::heartBeat, {}};
    }
    if (buffer_[start_] == '\r') {
      if (start_ + 1 == buffer_.size()) return std::nullopt;  // the LF may still come
      if (buffer_[start_ + 1] == '\n') {
        start_ += 2;
        return StompParseEvent{Kind::heartBeat, {}};
      }
    }
    inFrame_ = true;
    scan_ = lineStart_ = start_;
    bodyStart_ = std::string::npos;
    contentLength_.reset();
    malformed_ = false;
    frame_ = {};
  }

  // `npos` means the head is still unread. A later call for the same frame goes straight to the
  // body.
  if (bodyStart_ == std::string::npos) {
    switch (readHead()) {
      case Step::needMore:
        return std::nullopt;
      case Step::endedEarly:
        return finishFrame(Kind::malformedFrame);
      case Step::unfollowable:
        return fail();
      case Step::done:
        if (takeContentLength() == Step::unfollowable) return fail();
        break;
    }
  }

  switch (readBody()) {
    case Step::needMore:
      return std::nullopt;
    case Step::unfollowable:
      return fail();
    case Step::endedEarly:
    case Step::done:
      break;
  }
  // Even with a malformed head the body has been read to its end, so the next frame starts at the
  // right byte.
  return finishFrame(malformed_ ? Kind::malformedFrame : Kind::frame);
}

StompFrameParser::Step StompFrameParser::readHead() {
  for (; scan_ < buffer_.size(); ++scan_) {
    const char c = buffer_[scan_];
    if (c == '\0') {
      // Held here too, or the limit would depend on how the bytes were split.
      if (scan_ + 1 - start_ > maxFrameSize_) return Step::unfollowable;
      start_ = scan_ + 1;
      return Step::endedEarly;
    }
    if (c != '\n') continue;
    std::string_view line(buffer_.data() + lineStart_, scan_ - lineStart_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // True for the frame's first line only; it must be worked out before `lineStart_` moves on.
    const bool commandLine = lineStart_ == start_;
    lineStart_ = scan_ + 1;
    if (commandLine) {
      frame_.command = std::string(line);
    } else if (line.empty()) {
      bodyStart_ = scan_ = scan_ + 1;
      return Step::done;
    } else {
      addHeader(line);
    }
  }
  // Not even the head is complete, and the frame still needs at least its NUL.
  return buffer_.size() - start_ >= maxFrameSize_ ? Step::unfollowable : Step::needMore;
}

void StompFrameParser::addHeader(std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) {
    malformed_ = true;
    return;
  }
  // The first colon splits: "a:b:c" gives "a" and "b:c". Blanks are kept.
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = line.substr(colon + 1);
  if (!escaping_) {
    frame_.headers.emplace_back(name, value);
    return;
  }
  auto plainName = unescapeHeader(name);
  auto plainValue = unescapeHeader(value);
  if (!plainName || !plainValue) {
    malformed_ = true;
    return;
  }
  frame_.headers.emplace_back(std::move(*plainName), std::move(*plainValue));
}

StompFrameParser::Step StompFrameParser::takeContentLength() {
  const auto text = frame_.header("content-length");
  if (!text) return Step::done;
  bool tooLarge = false;
  contentLength_ = decimal(*text, tooLarge);
  if (tooLarge) return Step::unfollowable;
  // Compared without adding to the length: a length near the top of its range would wrap.
  const std::size_t headAndEnd = bodyStart_ - start_ + 1;
  // With a limit of 100 and a head of 40 bytes, head and NUL take 41, so a length of 59 passes and
  // 60 does not.
  if (contentLength_ &&
      (headAndEnd > maxFrameSize_ || *contentLength_ > maxFrameSize_ - headAndEnd)) {
    return Step::unfollowable;
  }
  return Step::done;
}

StompFrameParser::Step StompFrameParser::readBody() {
  std::size_t end = 0;
  if (contentLength_) {
    // Cannot wrap, as `takeContentLength` has bounded the length. The NUL at `end` must have
    // arrived too: a body of 5 at offset 40 needs 46 bytes.
    end = bodyStart_ + *contentLength_;
    if (buffer_.size() <= end) return Step::needMore;
    if (buffer_[end] != '\0') return Step::unfollowable;
  } else {
    end = buffer_.find('\0', scan_);
    if (end == std::string::npos) {
      // The next search starts at the new bytes, so a long body is not searched again for each
      // piece.
      scan_ = buffer_.size();
      return buffer_.size() - start_ >= maxFrameSize_ ? Step::unfollowable : Step::needMore;
    }
    if (end + 1 - start_ > maxFrameSize_) return Step::unfollowable;
  }
  frame_.body.assign(buffer_, bodyStart_, end - bodyStart_);
  start_ = end + 1;
  return Step::done;
}

StompParseEvent StompFrameParser::finishFrame(StompParseEvent::Kind kind) {
  inFrame_ = false;
  StompParseEvent event{kind, {}};
  // A malformed frame is reported without its content; `next` clears the remains when another
  // frame begins.
  if (kind == Kind::frame) event.frame = std::exchange(frame_, {});
  return event;
}

StompParseEvent StompFrameParser::fail() {
  // From here on `feed` and `next` do nothing, and the buffered bytes are released.
  failed_ = true;
  inFrame_ = false;
  buffer_.clear();
  buffer_.shrink_to_fit();
  start_ = 0;
  frame_ = {};
  return StompParseEvent{Kind::protocolError, {}};
}

}  // namespace pellora::stomp
