#pragma once
// What the runtime reads from its description files. Texts are held in Windows-1252,
// as the runtime hands them out.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CodingDescriptions.h"
#include "DiagDescriptions.h"
#include "EcuState.h"
#include "IgnitionScript.h"
#include "dorvex/Simulation.h"

namespace dorvex {

struct ResourceDescription {
    std::uint16_t pin = 0;           // diagnostic pin (the resource number)
    std::int32_t driverType = 0;     // the resource code
};

// What a monitor of the ECU's bus sees: frames and events, each due a time after the
// monitor opened (scaled like every wait of the runtime).
struct CanFrameDescription {
    std::uint32_t identifier = 0;
    Bytes data;                      // at most 8 bytes
    std::uint32_t dueMs = 0;
};

struct KLineEventDescription {
    std::uint16_t value = 0;
    std::uint8_t firstCode = 0;
    std::uint8_t secondCode = 0;
    std::uint32_t timeStamp = 0;     // ms after the monitor opened: also when it is due
};

struct MonitorDescription {
    std::vector<CanFrameDescription> canFrames;
    std::vector<KLineEventDescription> kLineEvents;
};

struct VariantDescription {
    std::string name;
    std::string partNumber;          // empty: not available
    std::int32_t zgs = 0;
};

// One ECU, as an ECU description file (CBF) describes it.
struct EcuDescription {
    std::string file;                // the path as the runtime was given it
    std::string name;
    std::string longName;
    bool present = true;             // answers on the bus
    std::int32_t initType = 0;       // the only CP_INITTYPE it accepts; 0 accepts any
    std::string variant;             // the variant it reports
    std::vector<ResourceDescription> resources;
    std::map<std::string, std::int32_t> comParams;
    std::vector<VariantDescription> variants;
    std::optional<std::int32_t> gatewayDriverType;
    std::optional<std::int32_t> memberDriverType;
    std::string protocol = "UDS";        // any text, reported as it stands
    std::string cbfVersion = "1.0.0";
    std::int32_t descriptionDataVersion = 1;
    std::string gpdVersion = "1.0.0";
    DiagDescription diag;
    CodingDescription coding;
    MonitorDescription monitor;
    std::filesystem::path stateFile;     // empty: the ECU keeps its state in the process only

    // Where the variant of that name stands among the ECU's variants, if it has one.
    std::optional<std::size_t> VariantIndex(const std::string& wanted) const {
        for (std::size_t i = 0; i < variants.size(); ++i) {
            if (variants[i].name == wanted) return i;
        }
        return std::nullopt;
    }
};

// A coding file (CCF) and the information texts it carries.
struct CcfDescription {
    std::string file;                    // the path as the runtime was given it
    std::string name;                    // default: the file's name
    std::string trafoArguments;
    std::string description;
    std::string author;
    std::string date;
    std::string varcodeVersion;
    std::string trafoVersion;
    std::string version;
    CcfCoding coding;
};

// A flash-ware file (CFF): the areas of the ECU's memory, the meanings that can be
// flashed into each, and how the flash coding goes.
struct FlashSegment {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
};

struct FlashMeaning {
    std::string name;
    std::string flashKey;
    std::int32_t priority = 0;
    std::vector<FlashSegment> segments;
};

struct FlashArea {
    std::string name;
    std::vector<FlashMeaning> meanings;
};

// The coding stops at this share of the download with a global error.
struct FlashFailure {
    std::int32_t percent = 0;
    std::uint16_t number = 0;
    std::string text;
};

struct CffDescription {
    std::string file;                    // the path as the runtime was given it
    std::vector<FlashArea> areas;
    std::uint32_t durationMs = 0;        // of the flash coding, scaled like every wait
    std::optional<FlashFailure> failure;
};

struct CardDescription {
    std::uint32_t id = 1;
    std::string bootName = "DVXSlave";
    std::string hardwareName = "Dorvex Interface";
    std::uint16_t firmwareVersion = 1;
    std::uint16_t firmwareRevision = 0;
    std::vector<IgnitionStep> ignition;   // empty: always on
};

// The vehicle interface, as the driver file describes it.
struct InterfaceDescription {
    std::vector<std::int32_t> driverCodes;   // empty: serves every driver
    std::uint16_t cable = 1;                 // cable type; 0 = no cable
    std::vector<CardDescription> cards;
};

struct RuntimeInfo {
    std::int32_t version = 0;
    std::string compilationDate;
};

struct DescriptionFile {
    std::optional<EcuDescription> ecu;
    std::optional<KeptState> keptState;      // from the ECU's state file
    std::optional<CcfDescription> ccf;
    std::optional<CffDescription> cff;
    std::optional<InterfaceDescription> interfaceDescription;
    std::optional<std::int32_t> version;
    std::optional<std::string> compilationDate;
    std::vector<sim::Fault> faults;
};

}  // namespace dorvex
