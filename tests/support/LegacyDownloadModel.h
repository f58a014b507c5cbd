#pragma once
// A model of the legacy download, written from the rules of the parameter source texts and the
// download (not from the library): it turns the parameter texts of a vehicle and the ECU
// variant into the raw messages the ECU receives and what it then keeps, or into a refusal.
//
// The rules it holds:
// - A line's parameter text ends at its first blank. A block is a line equal to the part number, followed by record lines whose characters 8-9
//   are the part number's last two; its first record line has "447" at 3-5. A group is the
//   records of one GRP one after the other within one block; a GRP met again is refused, but
//   for HRVKWS21's 0004471230, whose records it gathers at the end into one group: each part
//   laid out from bit 1 where it stands, their bytes one after the other.
// - Record line: GRP 0-9, MODE 10-11 (hexadecimal), STAR 15-17, ENDE 18-20 (decimal), TYPE 21,
//   the value from 22. Types B (binary), D, E (decimal), H, I (hexadecimal) and C (checksum
//   place, 8 bits); no other. A group's fields follow each other from bit 1 on, each at least
//   one bit wide, its value digits of its type that fit its bits.
// - Bytes: bit 1 of a group is the highest bit of its first byte. A run of B fields lies at its
//   bits and fills whole bytes; every other field starts a byte and holds its number in the
//   bytes its bits reach, right-aligned (D, H most significant byte first, E, I least
//   significant byte first); C is a zero byte until its checksum is made.
// - Passes, one per group, in the file's order; HRVDM01 begins with its group of identifier
//   50 (rotating), HRVKWS21 moves its records of 0004471230 to the end. The group's first byte is
//   its identifier, the MODE of its first field the pass's mode.
// - Mode 34: six header bytes (identifier, count N, two bytes, two checksum places) and N data
//   bytes; "34 id N b2 b3 lo hi" with the checksum 1 + the data bytes, then the data six to a
//   message (mode of the message's first byte, which must be 34; filler FF), then "37 FF..".
// - Mode 2E or 3B: two to six bytes in one message "mode id b...", filler FF to seven bytes;
//   a C as its last byte takes 1 + message bytes 2 to 5 (itself 0); HRVABSCI12 sends 29 and
//   the identifier with bit 7 set; HRVABSEU12 sends four bytes of identifier 20, five of 4A,
//   and refuses a group that does not fit them.
// - A C field stands where a checksum is made (bytes 4 and 5 of a download group, the last
//   byte of a message group); anywhere else it is refused: it would go out as a zero.
// - Any other mode is refused.
// - The test download (a test value): the test value in place of every data byte - in a
//   download group's data (and its checksum), and at bytes 2 to 6 of a message group - but for
//   the group of identifier 50 of "HRVDM01" (exactly so written), which keeps its bytes; a
//   message group whose identifier place is a C field ends with 1 + four test values. It keeps
//   the order of HRVKWS21 as it stands (a part of 0004471230 met again is refused) and makes no
//   other checksum.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace legacymodel {

using Bytes = std::vector<std::uint8_t>;

enum class Outcome {
    Downloaded,
    RefusedData,       // the records cannot be prepared (020000024)
    RefusedDownload,   // the download's own rules refuse them (020000013)
};

struct Expected {
    Outcome outcome = Outcome::Downloaded;
    std::vector<Bytes> messages;              // the parameter messages in the order sent
    std::map<std::uint8_t, Bytes> kept;       // what the ECU keeps, by identifier
    std::string why;                          // the rule that refused
};

namespace detail {

struct Field {
    std::string grp;
    int mode = 0;
    int star = 0;
    int ende = 0;
    char type = 0;
    std::string value;
};

struct GroupBytes {
    std::string grp;
    Bytes bytes;
    std::vector<int> modes;       // per byte: the MODE of the field it belongs to
    std::vector<bool> checksum;   // per byte: a C place
};

inline int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 99;
}

// Reads while digits of the base come, as the line's number fields are read.
inline int Leading(const std::string& text, int base) {
    int value = 0;
    for (char c : text) {
        if (Digit(c) >= base) break;
        value = value * base + Digit(c);
    }
    return value;
}

inline std::string Sub(const std::string& s, std::size_t at, std::size_t n = std::string::npos) {
    return at >= s.size() ? std::string() : s.substr(at, n);
}

// The value as a list of bits, most significant first, exactly width long; none when a
// character is no digit of the base or the number needs more bits.
inline std::optional<std::vector<bool>> Bits(const std::string& text, int base, int width) {
    std::vector<bool> bits;   // most significant first, grown by multiply-add
    for (char c : text) {
        const int d = Digit(c);
        if (d >= base) return std::nullopt;
        // bits = bits * base + d
        int carry = d;
        for (std::size_t i = bits.size(); i-- > 0;) {
            const int v = (bits[i] ? 1 : 0) * base + carry;
            bits[i] = (v & 1) != 0;
            carry = v >> 1;
        }
        while (carry > 0) {
            bits.insert(bits.begin(), (carry & 1) != 0);
            carry >>= 1;
        }
    }
    while (!bits.empty() && !bits.front()) bits.erase(bits.begin());
    if (static_cast<int>(bits.size()) > width) return std::nullopt;
    bits.insert(bits.begin(), static_cast<std::size_t>(width) - bits.size(), false);
    return bits;
}

inline Bytes Pack(const std::vector<bool>& bits) {
    Bytes bytes((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i]) bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] | (0x80 >> (i % 8)));
    }
    return bytes;
}

inline bool Same(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace detail

// lines: the texts written into the vehicle's lines from column 22 on, in order (a line's
// parameter text ends at its first blank); partNumber: what the ECU reports.
inline Expected Model(const std::vector<std::string>& lines, const std::string& partNumber, const std::string& variant,
                      std::optional<std::uint8_t> test = std::nullopt) {
    using namespace detail;
    std::vector<std::string> texts;
    for (const std::string& line : lines) texts.push_back(line.substr(0, line.find(' ')));
    Expected out;
    const auto refuse = [&](Outcome outcome, const std::string& why) {
        out.outcome = outcome;
        out.why = why;
        out.messages.clear();
        out.kept.clear();
        return out;
    };
    const std::string suffix = partNumber.size() >= 2 ? partNumber.substr(partNumber.size() - 2) : partNumber;

    // Blocks of fields.
    std::vector<std::vector<Field>> blocks;
    for (std::size_t i = 0; i < texts.size();) {
        if (texts[i] != partNumber) {
            ++i;
            continue;
        }
        ++i;
        if (i >= texts.size()) return refuse(Outcome::RefusedData, "part number ends the lines");
        if (Sub(texts[i], 3, 3) != "447") return refuse(Outcome::RefusedData, "no 447");
        std::vector<Field> block;
        for (; i < texts.size() && Sub(texts[i], 8, 2) == suffix; ++i) {
            const std::string& t = texts[i];
            block.push_back({Sub(t, 0, 10), Leading(Sub(t, 10, 2), 16), Leading(Sub(t, 15, 3), 10),
                             Leading(Sub(t, 18, 3), 10), t.size() > 21 ? t[21] : '\0', Sub(t, 22)});
        }
        blocks.push_back(block);
    }
    std::size_t fieldCount = 0;
    for (const auto& b : blocks) fieldCount += b.size();
    if (fieldCount == 0) return refuse(Outcome::RefusedData, "no records");

    // Groups and their bytes.
    std::vector<GroupBytes> groups;
    std::vector<std::string> seen;
    for (const auto& block : blocks) {
        for (std::size_t f = 0; f < block.size();) {
            std::size_t end = f;
            while (end < block.size() && block[end].grp == block[f].grp) ++end;
            const bool gathered = Same(variant, "HRVKWS21") && block[f].grp == "0004471230";
            if (!gathered && std::find(seen.begin(), seen.end(), block[f].grp) != seen.end()) {
                return refuse(Outcome::RefusedData, "GRP met again");
            }
            seen.push_back(block[f].grp);
            GroupBytes group{block[f].grp, {}, {}, {}};
            std::vector<bool> run;   // the bits of a run of B fields
            int runMode = 0;
            int bit = 1;
            for (std::size_t k = f; k < end; ++k) {
                const Field& x = block[k];
                const int width = x.ende - x.star + 1;
                if (std::string("BDEIHC").find(x.type) == std::string::npos || x.type == '\0') {
                    return refuse(Outcome::RefusedData, "type");
                }
                if (x.value.empty() && x.type != 'C') return refuse(Outcome::RefusedData, "no value");
                if (x.star != bit) return refuse(Outcome::RefusedData, "bit gap");
                if (width < 1) return refuse(Outcome::RefusedData, "no width");
                const bool inRun = x.type == 'B' && !run.empty();
                if (!inRun && (x.star - 1) % 8 != 0) return refuse(Outcome::RefusedData, "not at a byte");
                if (x.type == 'C' && width != 8) return refuse(Outcome::RefusedData, "checksum width");
                const int base = x.type == 'B' ? 2 : x.type == 'D' || x.type == 'E' ? 10 : 16;
                std::optional<std::vector<bool>> bits;
                if (x.type != 'C') {
                    bool digits = true;
                    for (char c : x.value) digits = digits && Digit(c) < base;
                    if (!digits) return refuse(Outcome::RefusedData, "digit");
                    bits = Bits(x.value, base, width);
                    if (!bits) return refuse(Outcome::RefusedData, "does not fit");
                }
                if (x.type == 'B') {
                    if (run.empty()) runMode = x.mode;
                    run.insert(run.end(), bits->begin(), bits->end());
                    const bool runEnds = k + 1 == end || block[k + 1].type != 'B';
                    if (runEnds) {
                        if (run.size() % 8 != 0) return refuse(Outcome::RefusedData, "B run");
                        for (std::uint8_t b : Pack(run)) {
                            group.bytes.push_back(b);
                            group.modes.push_back(runMode);
                            group.checksum.push_back(false);
                        }
                        run.clear();
                    }
                } else {
                    Bytes bytes;
                    if (x.type == 'C') {
                        bytes = {0};
                    } else {
                        std::vector<bool> padded(static_cast<std::size_t>((8 - width % 8) % 8), false);
                        padded.insert(padded.end(), bits->begin(), bits->end());
                        bytes = Pack(padded);
                        if (x.type == 'E' || x.type == 'I') std::reverse(bytes.begin(), bytes.end());
                    }
                    for (std::uint8_t b : bytes) {
                        group.bytes.push_back(b);
                        group.modes.push_back(x.mode);
                        group.checksum.push_back(x.type == 'C');
                    }
                }
                bit = x.ende + 1;
            }
            groups.push_back(group);
            f = end;
        }
    }

    // The variant's order.
    if (Same(variant, "HRVDM01")) {
        const auto first = std::find_if(groups.begin(), groups.end(), [](const GroupBytes& g) { return g.bytes[0] == 0x50; });
        if (first == groups.end()) return refuse(Outcome::RefusedDownload, "no PID 50");
        std::rotate(groups.begin(), first, groups.end());
    }
    if (Same(variant, "HRVKWS21") && test) {
        if (std::count_if(groups.begin(), groups.end(), [](const GroupBytes& g) { return g.grp == "0004471230"; }) > 1) {
            return refuse(Outcome::RefusedDownload, "GRP met again");
        }
    } else if (Same(variant, "HRVKWS21")) {
        // Every record of 0004471230 goes to the end in its order: one group of all its bytes.
        const auto gathered = std::stable_partition(groups.begin(), groups.end(),
                                                    [](const GroupBytes& g) { return g.grp != "0004471230"; });
        if (gathered != groups.end()) {
            GroupBytes all{"0004471230", {}, {}, {}};
            for (auto g = gathered; g != groups.end(); ++g) {
                all.bytes.insert(all.bytes.end(), g->bytes.begin(), g->bytes.end());
                all.modes.insert(all.modes.end(), g->modes.begin(), g->modes.end());
                all.checksum.insert(all.checksum.end(), g->checksum.begin(), g->checksum.end());
            }
            groups.erase(gathered, groups.end());
            groups.push_back(all);
        }
    }

    // The messages.
    for (const GroupBytes& g : groups) {
        const int mode = g.modes[0] & 0xFF;
        const std::size_t n = g.bytes.size();
        if (mode == 0x34) {
            if (n < 6) return refuse(Outcome::RefusedDownload, "short header");
            if (g.bytes[1] != n - 6) return refuse(Outcome::RefusedDownload, "count");
            for (std::size_t i = 0; i < n; ++i) {
                if (!test && g.checksum[i] && i != 4 && i != 5) return refuse(Outcome::RefusedDownload, "checksum place");
            }
            Bytes data(g.bytes.begin() + 6, g.bytes.end());
            if (test && !(variant == "HRVDM01" && g.bytes[0] == 0x50)) data.assign(n - 6, *test);
            unsigned sum = 1;
            for (std::uint8_t b : data) sum += b;
            out.messages.push_back({0x34, g.bytes[0], g.bytes[1], g.bytes[2], g.bytes[3],
                                    static_cast<std::uint8_t>(sum & 0xFF), static_cast<std::uint8_t>((sum >> 8) & 0xFF)});
            for (std::size_t i = 6; i < n; i += 6) {
                if ((g.modes[i] & 0xFF) != 0x34) return refuse(Outcome::RefusedDownload, "mode inside a group");
                Bytes m(7, 0xFF);
                m[0] = 0x34;
                for (std::size_t k = i; k < std::min(n, i + 6); ++k) m[1 + k - i] = data[k - 6];
                out.messages.push_back(m);
            }
            out.messages.push_back({0x37, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
            out.kept[g.bytes[0]] = data;
        } else if (mode == 0x2E || mode == 0x3B) {
            if (n < 2 || n > 6) return refuse(Outcome::RefusedDownload, "message size");
            std::size_t length = 7;
            if (Same(variant, "HRVABSEU12") && g.bytes[0] == 0x20) length = 4;
            if (Same(variant, "HRVABSEU12") && g.bytes[0] == 0x4A) length = 5;
            if (n + 1 > length) return refuse(Outcome::RefusedDownload, "cut");
            for (std::size_t i = 0; i + 1 < n; ++i) {
                if (!test && g.checksum[i]) return refuse(Outcome::RefusedDownload, "checksum place");
            }
            Bytes m(7, 0xFF);
            m[0] = static_cast<std::uint8_t>(mode);
            for (std::size_t k = 0; k < n; ++k) m[1 + k] = g.bytes[k];
            if (test) {
                std::fill(m.begin() + 2, m.end(), *test);
                if (g.checksum[0]) m[6] = static_cast<std::uint8_t>((1 + 4 * *test) & 0xFF);
            } else if (g.checksum[n - 1]) {
                m[n] = 0;
                m[n] = static_cast<std::uint8_t>((1 + m[2] + m[3] + m[4] + m[5]) & 0xFF);
            }
            if (Same(variant, "HRVABSCI12")) {
                m[0] = 0x29;
                m[1] = static_cast<std::uint8_t>(m[1] | 0x80);
            }
            m.resize(length);
            out.messages.push_back(m);
            out.kept[m[1]] = Bytes(m.begin() + 2, m.end());
        } else {
            return refuse(Outcome::RefusedDownload, "mode");
        }
    }
    return out;
}

}  // namespace legacymodel
