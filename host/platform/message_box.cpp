// The modal error message: the platform's own (platformMessageSink) unless
// a test has put a sink of its own in place.
#include "host/platform/message_box.h"

#include "host/platform/platform_defaults.h"

namespace korval {

namespace {
MessageSink* currentSink = nullptr;
}  // namespace

MessageSink& messageSink() { return currentSink ? *currentSink : platformMessageSink(); }
MessageSink* setMessageSink(MessageSink* sink) {
  MessageSink* previous = &messageSink();
  currentSink = sink;
  return previous;
}

}  // namespace korval
