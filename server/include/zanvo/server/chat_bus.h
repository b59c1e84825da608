#pragma once
// How chat nodes reach each other: presence (which node holds a user) and
// records routed to the node of their recipient. A single chat server has
// no bus; a cluster's chat nodes share one (RedisChatBus).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zanvo::server {

// What one node hands another. Everything in it is checked on arrival as if
// it came from outside.
struct BusEnvelope {
  enum Kind : uint32_t {
    kRecord = 1,   // a chat record for `accountId`'s connection
    kClose = 2,    // `accountId` logged in on another node: close his session here
    kProfile = 3,  // `accountId`'s profile changed (broadcast)
  };
  uint32_t kind = 0;
  int32_t accountId = 0;
  std::vector<uint8_t> record;  // kRecord only

  std::string Encode() const;
  // False for anything that is not a well-formed envelope.
  static bool Decode(const std::string& data, BusEnvelope& out);
};

class ChatBus {
 public:
  virtual ~ChatBus() = default;
  // This node holds `accountId` now; until SetOffline it stays so.
  virtual void SetOnline(int32_t accountId) = 0;
  // This node no longer holds `accountId` (another node may, by then).
  virtual void SetOffline(int32_t accountId) = 0;
  // The node holding each account, "" for none, in the order asked.
  virtual std::vector<std::string> Where(const std::vector<int32_t>& accounts) = 0;
  virtual const std::string& node() const = 0;
  // Hands `envelope` to `node`; false when it could not be sent.
  virtual bool Send(const std::string& node, const BusEnvelope& envelope) = 0;
  // Hands `envelope` to every chat node, this one too.
  virtual void Broadcast(const BusEnvelope& envelope) = 0;
  // Where arriving envelopes go; called on the bus's own thread.
  virtual void SetReceiver(std::function<void(BusEnvelope)> receiver) = 0;
};

}  // namespace zanvo::server
