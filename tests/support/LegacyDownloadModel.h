#pragma once
// A model of the legacy download, written from the rules of the parameter source texts and the
// download (not from the library): it turns the parameter texts of a vehicle and the ECU
// variant into the raw messages the ECU receives and what it then keeps, or into a refusal.
//
// The rules it holds:
// - Records. A line's parameter text ends at its first blank. A block is a line equal to the
//   part number, followed by record lines whose characters 8-9 are the part number's last two;
//   its first record line has "447" at 3-5. Record line: GRP 0-9, MODE 10-11 (hexadecimal),
//   STAR 15-17, ENDE 18-20 (decimal), TYPE 21, the value from 22. A line no longer than a GRP
//   (a part number, of this ECU or another whose last two characters are the same, an empty
//   line) holds no record and ends the block; one equal to the part number begins the next. A
//   longer line with the part number's last two characters at 8-9 is a record: without all of
//   a record's columns up to its TYPE it refuses the data. A line that its first blank cuts
//   short of a record while more than blanks stand behind the blank (a blank before column 22
//   included: its text is empty) is neither a record nor a part number: where a record of the
//   block may stand (behind the part number, behind a record) it refuses the data, and so does
//   one whose text from column 22 on would have been our part number but for a blank before.
//   A line of our part number with more behind a blank is still our part number.
// - Groups. A new group begins at every change of GRP and at every block start; its PID is the
//   value text of its first record. A GRP that comes again is simply another group. A group's
//   fields follow each other from bit 1 on, each at least one bit wide, of type B, D, E, H, I or
//   C, with a value (but C) of digits of its type that fits its bits (an H text: its bytes).
// - Byte records. A run of B fields of a group is merged into bytes at its bits (the first bit
//   the highest) and must end on a whole byte. An H text is cut as written into (width + 7) / 8
//   bytes, two digits at a time from the left, the last byte taking the digits that remain
//   (16 bits "FF": FF 00, 12 bits "ABC": AB 0C, "0ABC": 0A BC; digits that are not there read as
//   0); where what remains is more than a byte, the text is refused (its digits, not its number,
//   are measured against the field: "ABCD" in 12 bits is AB CD). A D value is first written
//   as upper-case hexadecimal led by zeros to width / 4 digits (the bit count minus one, plus
//   one, over four: none below four bits) and then cut as an H text: a 10-bit 5 is 05 00, a
//   14-bit 291 is 12 03, an 18-bit 4660 is 12 34 00. A value that needs more digits than that
//   in a field wider than a byte is refused (its digits would land in other bytes); in a field
//   of a byte or less the text is one byte whatever its digits. E and I go least significant
//   byte first, in (width + 7) / 8 bytes. C is one byte. Bit positions move no byte.
// - The PID is a text: the value text of its group's first record as written, whatever its type.
//   The variants compare it as a text: "50", "20", "4A" (so "050", "4a" or a D "80" are none).
// - Passes by position. HRVDM01 rotates its records until the first is one of PID "50";
//   HRVKWS21 (not its test download) moves every record of GRP 0004471230 to the end in its
//   order, each of its parts still a group of its own. Then from the first record on: a pass
//   whose first record's mode is 34
//   sends a header of six records (mode, the first record's byte, the count N, two bytes, the
//   checksum 1 + the first N data bytes, low then high) and data messages of six records, each
//   opened by a record of the PID of the header's second record, carrying every record of the
//   group, those behind the N counted ones too (padding, with their own bytes); the ECU keeps
//   the N counted ones; each data message carries the mode of its first record, 34 or 36
//   (transfer data), which the ECU takes alike inside the group. One of mode 2E or 3B sends one message of its record and up to five
//   behind it, FF in the places left, a C taken last putting 1 + bytes 2 to 5 into byte 6. A
//   message never takes records of another group (the filler stands there). HRVABSCI12 sends
//   29 and the byte with bit 7 set; HRVABSEU12 cuts the message of PID "20" to four bytes and
//   of "4A" to five: a group of six records loses the records behind the cut.
// - Refused: a pass that would begin at the last record (it is never sent), a message of one
//   record, a 2E/3B group of more than six records, a header of fewer than six records, a count
//   N above the pass's data records, data records past the message of the N-th one, a data
//   message opened by another mode than 34 or 36, a mode other than 34, 2E, 3B, records behind
//   HRVABSEU12's cut of a group of fewer than six records, HRVDM01 without PID "50", and a C
//   record whose own byte goes out where no checksum is put (one behind HRVABSEU12's cut goes
//   out nowhere).
// - The test download: no HRVKWS21 move (its parts go out where they stand, each its own
//   group), the test value in place of every data byte (the records of PID "50" of "HRVDM01",
//   exactly so written, keep theirs) and in bytes 2 to 6 of a 2E/3B message, whose byte 6 is 1 + four test values when its first record is C. The places
//   of a data message behind its group's last record carry FF, as in the download.
// - Opening a pass. The raw service of the pass's PID: the PID's first two characters (one
//   character led by a blank) as hexadecimal digits, any other character 0, make a byte whose
//   upper-case hexadecimal text without a leading zero is the key ("7" and "07" give "7", "4a"
//   gives "4A", a decimal "96" gives "96"); the service is that key's entry of the ECU's
//   section of the .mod file (keys without case), the pre-service where it has none. The
//   library reads an entry into 79 characters and the pre-service into 127: a service it
//   would run longer than that refuses the download before anything is sent; an entry no pass
//   looks up is never read, whatever it holds. Then the initialisation job, when there is one:
//   the text before its first ":" names the service, the text behind it is its parameter; a
//   job without ":" is the service's name, run with no parameter; one that names no service
//   before its ":" refuses the download before anything is sent. SKRABS and PSM3V6 (so
//   written) run it before the raw service, but in the test download.
#include <algorithm>
#include <cctype>
#include <cstdio>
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

// The services that open the ECU for a pass, as the job is given them.
struct Services {
    std::map<std::string, std::string> mod;   // the ECU's section of the .mod file: key to service
    std::string pre = "FN_Open";              // the pre-service
    std::string init;                         // the initialisation job
};

// A service run, with its one text parameter when it has one.
struct Run {
    std::string service;
    std::optional<std::string> parameter;
    bool operator==(const Run&) const = default;
};

struct Expected {
    Outcome outcome = Outcome::Downloaded;
    std::vector<Run> opened;                  // the services that opened the passes, in their order
    std::vector<Bytes> messages;              // the parameter messages in the order sent
    std::map<std::uint8_t, Bytes> kept;       // what the ECU keeps, by identifier
    std::string why;                          // the rule that refused
    // The passes sent, and whether each ends by closing its connection (HRVABSEU12, in any
    // letters: the next pass opens a new one, and after the last none is left open, the runtime
    // stopped with it). The ignition is read from the interface afterwards all the same.
    std::size_t passes = 0;
    bool connectionPerPass = false;
};

namespace detail {

struct Field {
    int group = 0;
    std::string grp, pid;
    int mode = 0, star = 0, ende = 0;
    char type = 0;
    std::string value;
};

struct Byte {
    int group = 0;
    std::string grp, pid;
    int mode = 0;
    bool checksum = false;
    std::uint8_t value = 0;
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

// The value as bits, most significant first, exactly width long; none when a character is no
// digit of the base or the number needs more bits.
inline std::optional<std::vector<bool>> Bits(const std::string& text, int base, int width) {
    std::vector<bool> bits;
    for (char c : text) {
        const int d = Digit(c);
        if (d >= base) return std::nullopt;
        int carry = d;
        for (std::size_t i = bits.size(); i-- > 0;) {
            const int v = (bits[i] ? 1 : 0) * base + carry;
            bits[i] = (v & 1) != 0;
            carry = v >> 1;
        }
        for (; carry > 0; carry >>= 1) bits.insert(bits.begin(), (carry & 1) != 0);
    }
    while (!bits.empty() && !bits.front()) bits.erase(bits.begin());
    if (static_cast<int>(bits.size()) > width) return std::nullopt;
    bits.insert(bits.begin(), static_cast<std::size_t>(width) - bits.size(), false);
    return bits;
}

// Bits taken n at a time from the left as numbers.
inline std::vector<int> Chunks(const std::vector<bool>& bits, std::size_t n) {
    std::vector<int> chunks;
    for (std::size_t i = 0; i < bits.size(); i += n) {
        int v = 0;
        for (std::size_t k = i; k < std::min(bits.size(), i + n); ++k) v = v * 2 + (bits[k] ? 1 : 0);
        chunks.push_back(v);
    }
    return chunks;
}

inline bool Same(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// The key a PID looks up in the .mod file.
inline std::string ModKey(const std::string& pid) {
    std::string two = pid.size() >= 2 ? pid.substr(0, 2) : std::string(2 - pid.size(), ' ') + pid;
    const auto value = [](char c) { return Digit(c) < 16 ? Digit(c) : 0; };
    char key[4];
    std::snprintf(key, sizeof key, "%X", 16 * value(two[0]) + value(two[1]));
    return key;
}

// The services that open a pass of that PID, in their order; false when one is longer than
// the library reads it or the initialisation job names none.
inline bool OpenPass(const std::string& pid, const std::string& variant, bool test, const Services& services,
                     std::vector<Run>& opening) {
    std::string raw;
    for (const auto& [key, service] : services.mod) {
        if (Same(key, ModKey(pid))) raw = service;
    }
    if (raw.size() > 79) return false;
    if (raw.empty()) raw = services.pre;
    if (raw.size() > 127) return false;
    opening = {{raw, std::nullopt}};
    if (services.init.empty()) return true;
    const std::size_t colon = services.init.find(':');
    if (colon == 0) return false;   // a job that names no service
    const Run init = colon == std::string::npos ? Run{services.init, std::nullopt}
                                                : Run{services.init.substr(0, colon), services.init.substr(colon + 1)};
    if (!test && (variant == "SKRABS" || variant == "PSM3V6")) {
        opening.insert(opening.begin(), init);
    } else {
        opening.push_back(init);
    }
    return true;
}

}  // namespace detail

// The vehicle's line of a text as the model reads it: the text from column 22 on, behind the
// FIN and five characters; a text that begins with a blank has that blank before column 22
// instead (at the place the index picks), where no text begins.
inline std::string VehicleLine(const std::string& fin, const std::string& text, std::size_t index = 0) {
    std::string line = fin + std::string(22 - fin.size(), '0');
    if (text.empty() || text.front() != ' ') return line + text;
    line[fin.size() + index % (22 - fin.size())] = ' ';
    return line + text.substr(1);
}

// lines: the texts written into the vehicle's lines from column 22 on, in order (a line's
// parameter text ends at its first blank; a leading blank stands before column 22, as
// VehicleLine writes it); partNumber: what the ECU reports.
inline Expected Model(const std::vector<std::string>& lines, const std::string& partNumber, const std::string& variant,
                      std::optional<std::uint8_t> test = std::nullopt, const Services& services = {}) {
    using namespace detail;
    Expected out;
    const auto refuse = [&](Outcome outcome, const std::string& why) {
        out.outcome = outcome;
        out.why = why;
        out.messages.clear();
        out.kept.clear();
        out.opened.clear();
        out.passes = 0;
        return out;
    };
    out.connectionPerPass = Same(variant, "HRVABSEU12");
    std::vector<std::string> texts, behind;
    std::vector<bool> cut;
    for (const std::string& line : lines) {
        const std::size_t blank = line.find(' ');
        texts.push_back(line.substr(0, blank));
        cut.push_back(blank != std::string::npos && line.find_first_not_of(' ', blank) != std::string::npos);
        behind.push_back(blank == 0 ? Sub(line, 1).substr(0, Sub(line, 1).find(' ')) : texts.back());
    }
    const std::string suffix = partNumber.size() >= 2 ? partNumber.substr(partNumber.size() - 2) : partNumber;
    const auto cutInBlock = [&](std::size_t i) { return cut[i] && texts[i] != partNumber && texts[i].size() < 22; };

    // Fields and their groups.
    std::vector<Field> fields;
    int group = -1;
    for (std::size_t i = 0; i < texts.size();) {
        if (texts[i] != partNumber) {
            if (cut[i] && behind[i] == partNumber) return refuse(Outcome::RefusedData, "our part number cut");
            ++i;
            continue;
        }
        ++i;
        if (i >= texts.size()) return refuse(Outcome::RefusedData, "part number ends the lines");
        if (cutInBlock(i)) return refuse(Outcome::RefusedData, "a line cut by a blank");
        if (Sub(texts[i], 3, 3) != "447") return refuse(Outcome::RefusedData, "no 447");
        for (bool first = true;
             i < texts.size() && (cutInBlock(i) || (texts[i].size() > 10 && Sub(texts[i], 8, 2) == suffix));
             ++i, first = false) {
            if (cutInBlock(i)) return refuse(Outcome::RefusedData, "a line cut by a blank");
            const std::string& t = texts[i];
            if (t.size() < 22) return refuse(Outcome::RefusedData, "a record cut short");
            Field f{0, Sub(t, 0, 10), "", Leading(Sub(t, 10, 2), 16), Leading(Sub(t, 15, 3), 10),
                    Leading(Sub(t, 18, 3), 10), t.size() > 21 ? t[21] : '\0', Sub(t, 22)};
            if (first || f.grp != fields.back().grp) {
                ++group;
                f.pid = f.value;
            } else {
                f.pid = fields.back().pid;
            }
            f.group = group;
            fields.push_back(f);
        }
    }
    if (fields.empty()) return refuse(Outcome::RefusedData, "no records");

    // Byte records.
    std::vector<Byte> bytes;
    std::vector<bool> run;   // the bits of a run of B fields
    std::vector<int> runModes;   // the mode of each of its bytes
    int bit = 1;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const Field& x = fields[k];
        if (k == 0 || fields[k - 1].group != x.group) bit = 1;
        const int width = x.ende - x.star + 1;
        if (x.type == '\0' || std::string("BDEIHC").find(x.type) == std::string::npos) return refuse(Outcome::RefusedData, "type");
        if (x.value.empty() && x.type != 'C') return refuse(Outcome::RefusedData, "no value");
        if (x.star != bit) return refuse(Outcome::RefusedData, "bit gap");
        if (width < 1) return refuse(Outcome::RefusedData, "no width");
        bit = x.ende + 1;
        const auto add = [&](int value, bool checksum) {
            bytes.push_back({x.group, x.grp, x.pid, x.mode, checksum, static_cast<std::uint8_t>(value)});
        };
        if (x.type == 'C') {
            add(0, true);
            continue;
        }
        const int base = x.type == 'B' ? 2 : x.type == 'D' || x.type == 'E' ? 10 : 16;
        // an H text is no number: its digits go out as written, so only its cut can lose any
        const std::optional<std::vector<bool>> bits = Bits(x.value, base, x.type == 'H' ? 4 * static_cast<int>(x.value.size()) : width);
        if (!bits) {
            for (char c : x.value) {
                if (Digit(c) >= base) return refuse(Outcome::RefusedData, "digit");
            }
            return refuse(Outcome::RefusedData, "does not fit");
        }
        if (x.type == 'B') {
            // each byte of the run belongs to the field that holds its first bit
            for (int b = 0; b < width; ++b) {
                if (run.size() % 8 == 0) runModes.push_back(x.mode);
                run.push_back((*bits)[static_cast<std::size_t>(b)]);
            }
            if (k + 1 < fields.size() && fields[k + 1].type == 'B' && fields[k + 1].group == x.group) continue;
            if (run.size() % 8 != 0) return refuse(Outcome::RefusedData, "B run");
            const std::vector<int> values = Chunks(run, 8);
            for (std::size_t v = 0; v < values.size(); ++v) {
                bytes.push_back({x.group, x.grp, x.pid, runModes[v], false, static_cast<std::uint8_t>(values[v])});
            }
            run.clear();
            runModes.clear();
        } else if (x.type == 'H') {
            // the text as written, two digits to a byte from the left; the rest to the last byte
            const std::size_t count = static_cast<std::size_t>((width + 7) / 8);
            for (std::size_t b = 0; b + 1 < count; ++b) add(Leading(Sub(x.value, 2 * b, 2), 16), false);
            std::string rest = Sub(x.value, 2 * (count - 1));
            rest.erase(0, std::min(rest.find_first_not_of('0'), rest.size()));
            if (rest.size() > 2) return refuse(Outcome::RefusedData, "H rest beyond its byte");
            add(Leading(rest, 16), false);
        } else if (x.type == 'D') {
            // "%0*X" with width / 4 digits: led by zeros to them, never cut to them
            std::vector<bool> padded = *bits;
            padded.insert(padded.begin(), static_cast<std::size_t>((4 - width % 4) % 4), false);
            std::string text;
            for (int nibble : Chunks(padded, 4)) text += "0123456789ABCDEF"[nibble];
            text.erase(0, std::min(text.find_first_not_of('0'), text.size()));
            const std::size_t digits = static_cast<std::size_t>(width / 4);
            if (text.size() < digits) text.insert(0, digits - text.size(), '0');
            const std::size_t count = static_cast<std::size_t>((width + 7) / 8);
            if (count > 1 && text.size() > digits) return refuse(Outcome::RefusedData, "D digits");
            // then cut as an H text: two digits to a byte from the left, the rest to the last
            for (std::size_t b = 0; b + 1 < count; ++b) add(Leading(Sub(text, 2 * b, 2), 16), false);
            add(Leading(Sub(text, 2 * (count - 1)), 16), false);
        } else {
            std::vector<bool> padded = *bits;
            padded.insert(padded.begin(), static_cast<std::size_t>((width + 7) / 8 * 8 - width), false);
            std::vector<int> le = Chunks(padded, 8);
            std::reverse(le.begin(), le.end());
            for (int v : le) add(v, false);
        }
    }

    // The variant's order.
    if (Same(variant, "HRVDM01")) {
        const auto first = std::find_if(bytes.begin(), bytes.end(), [&](const Byte& b) { return b.pid == "50"; });
        if (first == bytes.end()) return refuse(Outcome::RefusedDownload, "no PID 50");
        std::rotate(bytes.begin(), first, bytes.end());
    }
    if (Same(variant, "HRVKWS21") && !test) {
        std::stable_partition(bytes.begin(), bytes.end(), [](const Byte& b) { return b.grp != "0004471230"; });
    }

    // The passes.
    const std::size_t n = bytes.size();
    for (std::size_t pos = 0; pos < n;) {
        if (pos + 1 == n) return refuse(Outcome::RefusedDownload, "a last record alone");
        std::vector<Run> opening;
        if (!OpenPass(bytes[pos].pid, variant, test.has_value(), services, opening)) {
            return refuse(Outcome::RefusedDownload, "a service longer than the library reads it");
        }
        out.opened.insert(out.opened.end(), opening.begin(), opening.end());
        ++out.passes;
        std::size_t end = pos;
        while (end < n && bytes[end].group == bytes[pos].group) ++end;
        const Byte& r = bytes[pos];
        const int mode = r.mode & 0xFF;
        if (mode == 0x34) {
            if (end - pos < 6) return refuse(Outcome::RefusedDownload, "short header");
            std::size_t stop = pos + 6;
            while (stop < end && bytes[stop].pid == bytes[pos + 1].pid) stop = std::min(stop + 6, end);
            // the count's data must be there; the records behind them may only pad its last message
            const std::size_t counted = bytes[pos + 1].value;
            if (counted > stop - pos - 6) return refuse(Outcome::RefusedDownload, "count");
            if (stop - pos - 6 > (counted + 5) / 6 * 6) return refuse(Outcome::RefusedDownload, "padding past the last message");
            for (std::size_t k = pos; k < stop; ++k) {
                if (!test && bytes[k].checksum && k != pos + 4 && k != pos + 5) return refuse(Outcome::RefusedDownload, "checksum place");
            }
            Bytes data;
            for (std::size_t k = pos + 6; k < stop; ++k) {
                const bool own = !test || (variant == "HRVDM01" && bytes[k].pid == "50");
                data.push_back(own ? bytes[k].value : *test);
            }
            unsigned sum = 1;
            for (std::size_t k = 0; k < counted; ++k) sum += data[k];
            out.messages.push_back({0x34, r.value, bytes[pos + 1].value, bytes[pos + 2].value, bytes[pos + 3].value,
                                    static_cast<std::uint8_t>(sum & 0xFF), static_cast<std::uint8_t>(sum >> 8)});
            for (std::size_t k = 0; k < data.size(); k += 6) {
                const int dataMode = bytes[pos + 6 + k].mode & 0xFF;
                if (dataMode != 0x34 && dataMode != 0x36) return refuse(Outcome::RefusedDownload, "mode inside a group");
                Bytes m(7, 0xFF);
                m[0] = static_cast<std::uint8_t>(dataMode);
                for (std::size_t d = k; d < std::min(data.size(), k + 6); ++d) m[1 + d - k] = data[d];
                out.messages.push_back(m);
            }
            out.messages.push_back({0x37, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
            out.kept[r.value] = Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(counted));
            pos = stop;
        } else if (mode == 0x2E || mode == 0x3B) {
            const std::size_t taken = std::min(end, pos + 6) - pos;
            if (taken == 1) return refuse(Outcome::RefusedDownload, "a message of one record");
            if (end - pos > 6) return refuse(Outcome::RefusedDownload, "message size");
            std::size_t length = 7;
            if (Same(variant, "HRVABSEU12") && r.pid == "20") length = 4;
            if (Same(variant, "HRVABSEU12") && r.pid == "4A") length = 5;
            // the cut drops the tail of a whole message; a shorter group would lose what it could send
            if (taken + 1 > length && taken < 6) return refuse(Outcome::RefusedDownload, "cut");
            Bytes m(7, 0xFF);
            m[0] = static_cast<std::uint8_t>(mode);
            for (std::size_t k = 0; k < taken; ++k) m[1 + k] = bytes[pos + k].value;
            if (test) {
                std::fill(m.begin() + 2, m.end(), *test);
                if (r.checksum) m[6] = static_cast<std::uint8_t>((1 + 4 * *test) & 0xFF);
            } else {
                for (std::size_t k = 0; k < taken; ++k) {
                    // a C behind HRVABSEU12's cut goes out nowhere, not even as a zero
                    if (bytes[pos + k].checksum && k != 5 && 1 + k < length) return refuse(Outcome::RefusedDownload, "checksum place");
                }
                if (bytes[pos + taken - 1].checksum) m[6] = static_cast<std::uint8_t>((1 + m[2] + m[3] + m[4] + m[5]) & 0xFF);
            }
            if (Same(variant, "HRVABSCI12")) {
                m[0] = 0x29;
                m[1] = static_cast<std::uint8_t>(m[1] | 0x80);
            }
            m.resize(length);
            out.messages.push_back(m);
            out.kept[m[1]] = Bytes(m.begin() + 2, m.end());
            pos += taken;
        } else {
            return refuse(Outcome::RefusedDownload, "mode");
        }
    }
    return out;
}

}  // namespace legacymodel
