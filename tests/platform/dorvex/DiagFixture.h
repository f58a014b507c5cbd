/*
 * Gives the diagnostic tests a ready ECU and thin wrappers over the runtime's C calls. StartEcu
 * must run first: it writes the ECU and driver descriptions, constructs the runtime, and opens and
 * initialises a channel on pin 6 with driver type 4, leaving its handle in channel, which Raw and
 * Run use by default. Raw turns a byte request into a RuntimeRequest and gathers the collected
 * answer into Message values that compare against Positive and Refused. Run executes a named
 * service and hands its IO to the caller, and UnlockWithServices chains the seed service, the
 * seedkey library and the key service.
 */
#pragma once
// An ECU with diagnostic services, raw request rules, UDS data identifiers and an
// access level, on an opened and initialised channel; and the calls with which the
// libraries send raw requests and run named services.
#include <cstring>
#include <string>
#include <vector>

#include "DorvexFixture.h"
#include "seedkey/SeedKey.h"

using Bytes = std::vector<uint8_t>;

// The text must parse as hex bytes, since the result is used directly; Hex("22 F1 A0") gives the
// three bytes 22, F1 and A0.
inline Bytes Hex(const char* text) { return *seedkey::BytesFromHex(text); }

// Pins 6 and 14 both carry driver type 4, so a test can open a second channel on 14 beside
// StartEcu's channel on 6. Identifier 0103 is writable with no session or level, while F1A0 needs
// session 3 and level 1, and level 1 itself needs session 3.
inline const char* const kDiagEcuJson = R"({
  "ecu": {
    "name": "CPC302T",
    "longName": "Central Powertrain Controller",
    "resources": [ {"pin": 6, "driverType": 4}, {"pin": 14, "driverType": 4} ],
    "protocol": "UDS", "cbfVersion": "2.14.3", "descriptionDataVersion": 513, "gpdVersion": "1.4.0",
    "idBlock": {"diagVersion": 3, "qzNumber": "0014460102", "shortIdCan": "C3T"},
    "services": [
      {"name": "DT_Values",
       "preparations": [ {"type": "ubyte"}, {"type": "uword"}, {"type": "ulong"}, {"type": "sbyte"},
                         {"type": "sword"}, {"type": "slong"}, {"type": "float"}, {"type": "string"},
                         {"type": "dump", "length": 3}, {"type": "choice", "choices": ["off", "on", "auto"], "value": "on"} ],
       "presentations": [ {"type": "ubyte", "preparation": 0}, {"type": "uword", "preparation": 1},
                          {"type": "ulong", "preparation": 2}, {"type": "sbyte", "preparation": 3},
                          {"type": "sword", "preparation": 4}, {"type": "slong", "preparation": 5},
                          {"type": "float", "preparation": 6, "unit": "bar"}, {"type": "string", "preparation": 7},
                          {"type": "dump", "preparation": 8}, {"type": "bool", "value": -1}, {"type": 8} ]},
      {"name": "DJ_Refused", "negative": true, "presentations": [ {"type": "uword", "value": 513} ]},
      {"name": "DJ_Flaky", "presentations": [ {"type": "ubyte", "value": 7} ],
       "failures": [ {"attempt": 2},
                     {"attempt": 3, "kind": "negative"},
                     {"attempt": 5, "every": true, "kind": "global", "number": 1500, "text": "bus off"} ]},
      {"name": "DJ_SecurityAccess_RequestSeed", "request": "27 01", "presentations": [ {"type": "dump", "answer": 2} ]},
      {"name": "DJ_SecurityAccess_SendKey", "request": "27 02", "preparations": [ {"type": "ubytep", "hex": true} ]},
      {"name": "FN_ExtendedSession", "request": "10 03"},
      {"name": "FN_HardReset", "request": "11 01"},
      {"name": "DT_ReadVIN", "request": "22 F1 A0", "presentations": [ {"type": "string", "answer": 3} ]},
      {"name": "WVC_WriteVIN", "request": "2E F1 A0", "preparations": [ {"type": "string"} ]},
      {"name": "DT_Hardware", "request": "22 F1 50",
       "presentations": [ {"type": "ubyte", "answer": 3}, {"type": "uword", "answer": 4}, {"type": "dump", "answer": 3, "length": 2},
                         {"type": "ubytep", "answer": 3, "hex": true} ]}
    ],
    "raw": {
      "rules": [
        {"request": "31 01 02 03", "prefix": true, "answer": [ {"kind": "refuse", "data": "7F 31 21"}, {"kind": "complete", "data": "71 01 02 03"} ]},
        {"request": "21 01", "answer": [ {"kind": "data", "data": "61 01 AA"}, {"kind": "data", "data": "BB"},
                                         {"kind": "last", "data": "00 CC 5A", "payloadStart": 2} ]}
      ],
      "default": [ {"kind": "refuse", "data": "7F 00 22"} ]
    },
    "uds": {
      "sessions": [1, 3],
      "security": [ {"level": 1, "seedLength": 4, "session": 3} ],
      "dids": [
        {"id": "F190", "text": "WDB9634031L123456"},
        {"id": "F150", "data": "17 2A 05"},
        {"id": "F1A0", "data": "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF", "writable": true,
         "length": 17, "session": 3, "securityLevel": 1},
        {"id": "0103", "data": "00", "writable": true}
      ]
    }
  }
})";

// One message of a collected answer: its kind character ('C' and 'R' as Positive and Refused build
// them), its bytes and where its payload starts. The defaulted equality lets whole answer vectors
// be compared in one EXPECT_EQ.
struct Message {
    char kind = 0;
    Bytes data;
    uint16_t payloadStart = 0;
    bool operator==(const Message&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Message& message) {
    out << message.kind << ":" << seedkey::HexText(message.data) << "@" << message.payloadStart;
    return out;
}

class DiagTest : public DorvexTest {
protected:
    // Starts the workshop with the ECU and opens and initialises a channel on pin 6.
    void StartEcu(const std::string& ecuJson = kDiagEcuJson, const std::string& name = "CPC302T",
                  const std::string& driverJson = kDriverJson) {
        // An ASSERT here leaves only StartEcu, and the calling test goes on with channel still 0.
        // The ECU file is written as cbf/<name>.cbf.
        ASSERT_TRUE(Construct({}, {Write("cbf/" + name + ".cbf", ecuJson)})) << TakeError().text;
        ASSERT_TRUE(ComConstruct(Write("driver/dorvex.drv", driverJson))) << TakeError().text;
        channel = OpenChannel(name.c_str(), 6, 4);
        ASSERT_NE(channel, 0u) << TakeError().text;
        // The init error is read from the channel's own store, not the default one.
        ASSERT_EQ(CMInitChannel(channel), 1) << TakeError(CHErrorHandle(channel)).text;
    }

    // The same, with an interface whose ignition goes off after the first query of its card.
    void StartEcuWhoseIgnitionGoesOff() {
        StartEcu(kDiagEcuJson, "CPC302T", R"({"interface": {"cards": [{"id": 1,
            "ignition": [{"state": "on", "queries": 1}, "off"]}]}})");
    }

    // Sends the request and collects every message of the answer.
    std::vector<Message> Raw(const Bytes& request, DorvexHandle on = 0) {
        // A zero handle means the fixture's channel, so callers pass a handle only for a second
        // channel.
        on = on ? on : channel;
        RuntimeRequest record{};
        // Both length fields carry the request size, e.g. 3 for 22 01 03. record.data points into
        // request, which stays alive until this function returns.
        record.length = record.length2 = static_cast<uint16_t>(request.size());
        record.kind = 'D';
        record.mode = 0x21;
        record.data = request.data();
        std::vector<Message> messages;
        EXPECT_EQ(CCCachedSendCollectionMessage(on, &record, 0), 1);
        EXPECT_EQ(CCCollectMessageStart(on), 1) << TakeError(CHErrorHandle(on)).text;
        RuntimeMessage message{};
        // Collects until the call stops returning 1, copying each message's bytes out before the
        // record is cleared and reused, so no field of the last message carries into the next.
        while (CCCollectMessage(on, &message) == 1) {
            messages.push_back({static_cast<char>(message.kind), Bytes(message.data, message.data + message.length),
                                message.payloadStart});
            message = RuntimeMessage{};
        }
        // End is called whatever the collection held, also when the answer had no message, as for
        // 3E 80, whose expected answer is empty.
        EXPECT_EQ(CCCollectMessageEnd(on), 1);
        return messages;
    }

    // The single complete message that a positive answer is, or the refusal.
    std::vector<Message> Positive(const char* hex) { return {{'C', Hex(hex), 0}}; }
    std::vector<Message> Refused(const char* hex) { return {{'R', Hex(hex), 0}}; }

    // Creates the service's IO and runs it; the IO stays for the caller to read and delete.
    DorvexHandle Run(const char* service) {
        // The caller owns the IO and gives it back with DMDeleteDiagServiceIO. On a failed run,
        // the report shows the channel's error text.
        const DorvexHandle io = DMCreateDiagServiceIO(channel, service);
        EXPECT_NE(io, 0u) << service;
        EXPECT_EQ(DMDoDiagService(io, 0), 1) << service << ": " << TakeError(CHErrorHandle(channel)).text;
        return io;
    }

    // Runs the seed service, then the key service with the key of the rule (or the given one).
    std::string UnlockWithServices(const char* key = nullptr) {
        const DorvexHandle seedIo = Run("DJ_SecurityAccess_RequestSeed");
        const uint8_t* seed = nullptr;
        // The dump length is asked for first and passed in and out of the dump read, which sets
        // seed to the presentation's bytes.
        int32_t length = DMDiagServiceIOGetPresParamDumpLength(seedIo, 0);
        EXPECT_EQ(DMDiagServiceIOGetDumpPresParam(seedIo, 0, &seed, &length), 1);
        const std::string seedText = seedkey::HexText(Bytes(seed, seed + length));
        DMDeleteDiagServiceIO(seedIo);
        // Without a key, the key comes from the seed text through the seedkey library; passing a
        // wrong key lets a test see the refusal.
        const std::string keyText = key ? key : *seedkey::KeyTextForSeedText(seedText);
        const DorvexHandle keyIo = DMCreateDiagServiceIO(channel, "DJ_SecurityAccess_SendKey");
        EXPECT_EQ(DMDiagServiceIOSetStringPrepParam(keyIo, 0, keyText.c_str()), 1);
        EXPECT_EQ(DMDoDiagService(keyIo, 0), 1);
        // The negative flag is read before the IO is deleted: a refusal gives "refused", and any
        // other answer gives "unlocked".
        const int16_t negative = DMDiagServiceIOIsNegativeResponse(keyIo);
        DMDeleteDiagServiceIO(keyIo);
        return negative ? "refused" : "unlocked";
    }

    DorvexHandle channel = 0;
};
