// Raw diagnostic requests: a request is sent on a channel, the ECU's answer is then
// collected message by message. The bytes of a message stay valid for the life of the process.
#include "Api.h"
#include "dorvex/Channels.h"

using namespace dorvex;

extern "C" {

// Replaces any earlier collection on the channel, unread messages included, and keeps a copy of
// the request bytes. The arguments are checked before the channel's initialisation. The time the
// current call has taken so far is recorded, or 0 when there is no current call.
int16_t CCCachedSendCollectionMessage(DorvexHandle channel, const RuntimeRequest* request, int32_t option) {
    return OnChannel<int16_t>(
        "CCCachedSendCollectionMessage",
        Args()("channel", channel)("length", request ? request->length : 0)("mode", request ? request->mode : 0)("option", option),
        channel, [&](State& state, Channel& c) -> int16_t {
            if (!RequireArgument(state, request, "request")) return 0;
            // Both lengths must agree, and data may be null only for an empty request. Length 4
            // with null data fails, while length 0 with null data sends an empty request.
            if (request->length != request->length2 || (request->length > 0 && !request->data)) {
                RaiseGlobal(state, DORVEX_E_ARGUMENT, "the request record does not hold a request");
                return 0;
            }
            if (!RequireInitialised(state, c)) return 0;
            c.collection = Collection{};
            c.collection.request = Bytes(request->data, request->data + request->length);
            c.collection.sentIn = Call::Current() ? Call::Current()->Taken() : 0;
            return 1;
        });
}

// Needs a request that was sent but not yet started. Starting consumes the request, so a second
// start without a new send raises the sequence error.
int16_t CCCollectMessageStart(DorvexHandle channel) {
    return OnChannel<int16_t>("CCCollectMessageStart", Args()("channel", channel), channel,
                              [&](State& state, Channel& c) -> int16_t {
                                  if (!c.collection.request) {
                                      RaiseGlobal(state, DORVEX_E_SEQUENCE, "no request was sent on the channel");
                                      return 0;
                                  }
                                  if (!RequireAnswering(state, c)) return 0;
                                  // The send time recorded by the send is handed to AskEcu with
                                  // the request.
                                  c.collection.messages = AskEcu(state, c, *c.collection.request, c.collection.sentIn);
                                  c.collection.request.reset();
                                  c.collection.next = 0;
                                  c.collection.started = true;
                                  return 1;
                              });
}

// Once every message has been handed out, this gives 0 without raising an error, so a caller reads
// until 0. The message record is filled only when 1 is returned.
int16_t CCCollectMessage(DorvexHandle channel, RuntimeMessage* message) {
    return OnChannel<int16_t>("CCCollectMessage", Args()("channel", channel), channel,
                              [&](State& state, Channel& c) -> int16_t {
                                  if (!RequireArgument(state, message, "message")) return 0;
                                  if (!c.collection.started) {
                                      RaiseGlobal(state, DORVEX_E_SEQUENCE, "no answer is being collected on the channel");
                                      return 0;
                                  }
                                  if (c.collection.next >= c.collection.messages.size()) return 0;
                                  const MessageDescription& next = c.collection.messages[c.collection.next++];
                                  message->length = static_cast<uint16_t>(next.data.size());
                                  message->payloadStart = next.payloadStart;
                                  message->kind = next.kind;
                                  // An empty message gets null data. Otherwise its bytes are kept
                                  // by state.texts rather than pointing into the collection, which
                                  // the next send or end replaces.
                                  message->data = next.data.empty() ? nullptr : state.texts.KeepBytes(next.data);
                                  return 1;
                              });
}

// Ends whatever is being collected; nothing to end is no error.
int16_t CCCollectMessageEnd(DorvexHandle channel) {
    // Resetting clears both the pending request and the started flag, so a later collect raises
    // the sequence error until a new send and start.
    return OnChannel<int16_t>("CCCollectMessageEnd", Args()("channel", channel), channel,
                              [](State&, Channel& c) -> int16_t {
                                  c.collection = Collection{};
                                  return 1;
                              });
}

}  // extern "C"
