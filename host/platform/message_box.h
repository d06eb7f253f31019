// The modal error message. On Windows the default sink is the system's
// message box with the error icon. On Linux it writes caption and text to
// stderr and, when a display and one of zenity, kdialog or xmessage exist,
// shows a modal dialog by running that program directly (no shell). Tests
// install a sink of their own.
// user-interface thread only.
#pragma once

namespace korval {

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void show(const char* caption, const char* text) = 0;
};

// The sink in use; never null.
MessageSink& messageSink();
// Replaces the sink (null restores the default); answers the previous one.
MessageSink* setMessageSink(MessageSink* sink);

}  // namespace korval
