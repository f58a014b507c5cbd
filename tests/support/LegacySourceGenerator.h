#pragma once
// Parameter texts of legacy jobs, generated from a seed: blocks of the ECU's part number with
// download groups (mode 34) and message groups (2E, 3B) whose fields keep the record lines'
// letter, each source made well and then, by its kind, given one feature that a workshop's
// file may have: every type (named and not), every width from 0 to 72 (fields of 9-12, 17-20
// and 25-28 bits among the bytes), hexadecimal texts of every length up to their field's digits
// (now and then longer: led by zeros, or a number wider than the field), narrow fields one behind the other, runs of bit fields,
// PIDs of every type, repeated PIDs, GRPs that come again, groups across blocks, checksum
// places and modes anywhere, the forms of the ECU variants (HRVKWS21's group 0004471230 in
// parts of every length between other groups, HRVABSEU12's groups of "20" and "4A" of up to six
// records), decimal fields of every width from 1 to 32 with values at and past their digits,
// download groups padded behind their count (within their last message and past it); blocks of
// other ECUs whose part numbers end in the same two characters as ours, before, between and
// behind our blocks, right next to them; download groups whose data lines carry the mode of
// transfer data (36), alone or mixed with 34; and now and then a character of a line changed
// or a blank put into a line, before its text too.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ParamSourceWriter.h"

namespace legacygen {

inline const std::vector<std::string> kVariants = {"HRVXX01", "HRVDM01",  "HRVKWS21", "HRVABSCI12",
                                                   "HRVABSEU12", "SKRABS", "PSM3V6"};

inline const std::vector<std::string> kKinds = {
    "well formed",     "narrow last field", "value too wide",  "unnamed type",   "no width",
    "negative width",  "bit gap",           "short bit run",   "repeated PID",   "GRP comes again",
    "group across blocks", "two blocks",    "checksum anywhere", "mode anywhere", "count off",
    "long message",    "lone record",       "PID spelling",    "bad digit",      "checksum width",
    "field inside a byte", "the variant's own group", "a character changed", "wide field",
    "odd widths",      "narrow fields",     "parts of 0004471230", "decimal digits",
    "padded group",    "other ECUs' blocks",
};

struct Source {
    std::string variant;
    std::string kind;
    std::vector<std::string> texts;   // the parameter texts of the vehicle's lines (legacymodel::VehicleLine)
};

class Generator {
public:
    Generator(std::uint32_t seed, std::string partNumber) : m_rng(seed), m_part(std::move(partNumber)) {}

    Source Make(const std::string& variant, const std::string& kind, int index) {
        m_index = index;
        std::vector<Block> blocks(1);
        const int groups = Int(1, 4);
        for (int g = 0; g < groups; ++g) blocks[0].push_back(RandomGroup(variant));
        if (variant == "HRVDM01" && Chance(0.85)) blocks[0].insert(blocks[0].begin() + Int(0, groups), Group34("50"));
        if (variant == "HRVABSEU12") {
            blocks[0].push_back(MessageGroup(Chance(0.5) ? "20" : "4A", 0x2E, Int(2, 6)));
        }
        Mutate(blocks, variant, kind);
        Source source{variant, kind, {}};
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            if (b > 0) source.texts.push_back(Chance(0.5) ? std::string() : "0004461499");
            source.texts.push_back(m_part);
            for (const GroupSpec& group : blocks[b]) Render(group, source.texts);
        }
        if (kind == "other ECUs' blocks") {
            // each right before one of our part numbers or at the end, so that it follows one of
            // our blocks directly or one of ours follows it
            for (int k = Int(1, 3); k > 0; --k) {
                std::vector<std::string> other = {OtherPart()};
                for (int g = Int(1, 3); g > 0; --g) Render(RandomGroup(variant), other);
                std::vector<std::size_t> places = {source.texts.size()};
                for (std::size_t i = 0; i < source.texts.size(); ++i) {
                    if (source.texts[i] == m_part) places.push_back(i);
                }
                const std::size_t at = places[static_cast<std::size_t>(Int(0, static_cast<int>(places.size()) - 1))];
                source.texts.insert(source.texts.begin() + static_cast<std::ptrdiff_t>(at), other.begin(), other.end());
            }
        }
        if (kind == "a character changed") {
            for (int n = Int(1, 3); n > 0; --n) {
                std::string& line = source.texts[static_cast<std::size_t>(Int(0, static_cast<int>(source.texts.size()) - 1))];
                if (line.empty()) continue;
                line[static_cast<std::size_t>(Int(0, static_cast<int>(line.size()) - 1))] = "0123456789ABCDEFabcdefGXhB-+C"[Int(0, 28)];
            }
            // Now and then a blank, which ends a line's text: often a record's line is then cut
            // between its GRP and its value, or before its text begins (a leading blank stands
            // before column 22), or a part number's line gets more behind a blank.
            if (Chance(0.5)) {
                std::string& line = source.texts[static_cast<std::size_t>(Int(0, static_cast<int>(source.texts.size()) - 1))];
                const int where = Int(0, 9);
                if (where < 2) {
                    line.insert(0, " ");
                } else if (where < 4) {
                    line += " " + std::string(1, "0123456789X"[Int(0, 10)]);
                } else if (line.size() > 9) {
                    line[static_cast<std::size_t>(Int(where < 6 ? 0 : 9, static_cast<int>(std::min<std::size_t>(line.size(), 23)) - 1))] = ' ';
                }
            }
        }
        return source;
    }

private:
    struct F {
        char type = 'H';
        int width = 8;
        std::string value;
        int mode = 0x34;
        int starShift = 0;   // added to the field's first bit (and to every later one)
        int endeShift = 0;   // added to its last bit only
    };
    struct GroupSpec {
        std::string grp;
        std::vector<F> fields;
    };
    using Block = std::vector<GroupSpec>;

    int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }
    bool Chance(double p) { return std::bernoulli_distribution(p)(m_rng); }

    // A group key of the block: "447" at 3-5 and the part number's last two characters at 8-9.
    std::string NewGrp() {
        char text[16];
        std::snprintf(text, sizeof text, "000447%02d", 20 + m_grp++ % 80);   // never HRVKWS21's 0004471230
        return text + m_part.substr(m_part.size() - 2);
    }

    // The part number of another ECU of the vehicle: mostly ending in the same two characters as
    // ours (its records then carry them as well), now and then in others.
    std::string OtherPart() {
        char text[16];
        std::snprintf(text, sizeof text, "000%d%02d", Int(445, 449), Int(10, 99));
        const std::string other = text + (Chance(0.85) ? m_part.substr(m_part.size() - 2) : std::string("77"));
        return other == m_part ? "0004489902" : other;
    }

    static std::string Hex(std::uint64_t v, int digits = 0, bool lower = false) {
        char text[40];
        std::snprintf(text, sizeof text, lower ? "%0*llx" : "%0*llX", digits, static_cast<unsigned long long>(v));
        return text;
    }

    // The text of the number in the type's digits, sometimes with leading zeros or in lower case.
    std::string Text(char type, std::uint64_t v, int width) {
        if (type == 'B') {
            std::string bits;
            for (int b = width - 1; b >= 0; --b) bits += b < 64 && ((v >> b) & 1) ? '1' : '0';
            if (Chance(0.3)) bits.erase(0, std::min(bits.find('1'), bits.size() - 1));
            return bits;
        }
        if (type == 'D' || type == 'E' || type == 'd' || type == 'e') {
            return (Chance(0.2) ? "0" : "") + std::to_string(v);
        }
        return Hex(v, Chance(0.5) ? (width + 3) / 4 : 0, Chance(0.2));
    }

    // A hexadecimal text of any length up to the digits of its field, its value within the
    // digits written; now and then longer, up to one digit past what its bytes take two at a
    // time: led by zeros, or with any digits, a number wider than the field.
    std::string HexText(int width) {
        const int digits = (width + 3) / 4;
        if (Chance(0.08)) return Hex(Fitting(width), Int(digits + 1, (width + 7) / 8 * 2 + 1), Chance(0.2));
        if (Chance(0.06)) {
            const int length = Int(digits + 1, (width + 7) / 8 * 2 + 1);
            return Hex(Fitting(std::min(64, 4 * length)), length, Chance(0.2));
        }
        const int length = Int(1, digits);
        return Hex(Fitting(std::min(width, 4 * length)), length, Chance(0.2));
    }

    std::uint64_t Fitting(int width) {
        if (width <= 0) return 0;
        const std::uint64_t mask = width >= 64 ? ~0ull : (1ull << width) - 1;
        if (Chance(0.15)) return mask;   // as wide as the field
        return std::uniform_int_distribution<std::uint64_t>(0, ~0ull)(m_rng) & mask;
    }

    F Field(char type, int width, int mode) {
        if (type == 'H' && width > 0 && width <= 64) return {type, width, HexText(width), mode};
        // a decimal field wider than a byte holds one hexadecimal digit for every whole four
        // bits: mostly a value within them, now and then one that needs the field's other bits
        const int bits = type == 'D' && width > 8 && Chance(0.9) ? width / 4 * 4 : width;
        F f{type, width, type == 'C' ? std::string() : Text(type, Fitting(bits), width), mode};
        return f;
    }

    // The first field of a group, whose value text is its PID: mostly as hexadecimal digits, now
    // and then the same text in any other type that allows its characters (a decimal "50" is
    // the byte 0x32, but its PID is still "50").
    F PidField(const std::string& pid, int mode) {
        // the types whose digits the text is, and in which it is a byte
        const auto byte = [&](const char* digits, int base) {
            return !pid.empty() && pid.size() <= 8 && pid.find_first_not_of(digits) == std::string::npos &&
                   std::stoul(pid, nullptr, base) <= 0xFF;
        };
        std::string types;
        if (byte("0123456789ABCDEFabcdef", 16)) types += "HHHI";
        if (byte("0123456789", 10)) types += "DDE";
        if (byte("01", 2)) types += "B";
        if (types.empty()) types = "H";
        const char type = types[static_cast<std::size_t>(Int(0, static_cast<int>(types.size()) - 1))];
        return {type, 8, pid, mode};
    }

    // A width whose field becomes k bytes: mostly 8 k bits, now and then fewer.
    int WidthOfBytes(int k) { return Chance(0.35) ? 8 * (k - 1) + Int(1, 8) : 8 * k; }

    // Fields that take exactly that many bytes: bit runs, numbers of one to four bytes (not all
    // of their bits used), and at the end now and then a field narrower than its bytes.
    std::vector<F> Fill(int bytes, int mode, bool narrowEnd) {
        std::vector<F> fields;
        int left = bytes;
        while (left > 0) {
            if (narrowEnd && left <= 4) {
                const int width = 8 * (left - 1) + Int(1, 7);
                fields.push_back(Field("DHEI"[Int(0, 3)], width, mode));
                break;
            }
            if (Chance(0.3)) {
                int bits = 8 * Int(1, std::min(left, 2));
                left -= bits / 8;
                while (bits > 0) {
                    const int width = bits <= 2 || Chance(0.3) ? bits : Int(1, bits - 1);
                    fields.push_back(Field('B', width, mode));
                    bits -= width;
                }
            } else {
                const int k = Int(1, std::min(left, 4));
                fields.push_back(Field("DHEI"[Int(0, 3)], WidthOfBytes(k), mode));
                left -= k;
            }
        }
        return fields;
    }

    GroupSpec Group34(const std::string& pid, int data = -1) {
        if (data < 0) data = Int(0, 14);
        GroupSpec group{NewGrp(), {}};
        group.fields.push_back(PidField(pid, 0x34));
        group.fields.push_back({'H', 8, Hex(static_cast<unsigned>(data), 2), 0x34});
        group.fields.push_back(Field('H', 8, 0x34));
        group.fields.push_back(Field('H', 8, 0x34));
        const bool checksumPlaces = Chance(0.8);
        group.fields.push_back(checksumPlaces ? F{'C', 8, "", 0x34} : F{'H', 8, "00", 0x34});
        group.fields.push_back(checksumPlaces ? F{'C', 8, "", 0x34} : F{'H', 8, "00", 0x34});
        // Data lines in the request's mode, or now and then in that of transfer data, and the
        // two mixed.
        const int dataMode = Chance(0.6) ? 0x34 : 0x36;
        const bool mixed = Chance(0.2);
        for (F f : Fill(data, dataMode, Chance(0.3))) {
            if (mixed && Chance(0.5)) f.mode = 0x34 + 0x36 - f.mode;
            group.fields.push_back(f);
        }
        return group;
    }

    // A message group of that many bytes; now and then, as a group of six, with its checksum
    // place sixth.
    GroupSpec MessageGroup(const std::string& pid, int mode, int bytes) {
        GroupSpec group{NewGrp(), {PidField(pid, mode)}};
        const bool checksum = Chance(0.3) && bytes > 1;
        if (checksum) bytes = 6;
        for (const F& f : Fill(bytes - 1 - (checksum ? 1 : 0), mode, !checksum && Chance(0.3))) group.fields.push_back(f);
        if (checksum) group.fields.push_back({'C', 8, "", mode});
        return group;
    }

    // A PID text: two hexadecimal digits, or now and then the decimal text of a byte.
    std::string RandomPid() {
        const unsigned byte = static_cast<unsigned>(Int(0x10, 0x7F));
        return Chance(0.25) ? std::to_string(byte) : Hex(byte, 2);
    }

    GroupSpec RandomGroup(const std::string& variant) {
        if (Chance(0.45)) return Group34(RandomPid());
        std::string pid = RandomPid();
        if (variant == "HRVABSEU12" && (pid == "20" || pid == "4A")) pid = "21";
        return MessageGroup(pid, Chance(0.5) ? 0x2E : 0x3B, Int(2, 6));
    }

    // A group of the blocks, as the mutation picks it.
    GroupSpec& AnyGroup(std::vector<Block>& blocks) {
        Block& block = blocks[static_cast<std::size_t>(Int(0, static_cast<int>(blocks.size()) - 1))];
        return block[static_cast<std::size_t>(Int(0, static_cast<int>(block.size()) - 1))];
    }

    // A field of the groups, as the mutation picks it.
    F& AnyField(std::vector<Block>& blocks, GroupSpec** owner = nullptr) {
        Block& block = blocks[static_cast<std::size_t>(Int(0, static_cast<int>(blocks.size()) - 1))];
        GroupSpec& group = block[static_cast<std::size_t>(Int(0, static_cast<int>(block.size()) - 1))];
        if (owner) *owner = &group;
        return group.fields[static_cast<std::size_t>(Int(0, static_cast<int>(group.fields.size()) - 1))];
    }

    void Mutate(std::vector<Block>& blocks, const std::string& variant, const std::string& kind) {
        Block& first = blocks[0];
        if (kind == "narrow last field") {
            // eight widths of the 32, the next eight with the next index
            for (int k = 0; k < 8; ++k) {
                GroupSpec group = MessageGroup(RandomPid(), Chance(0.5) ? 0x2E : 0x3B, 1);
                group.fields.push_back(Field("DHEIB"[Int(0, 4)], (m_index * 8 + k) % 32 + 1, group.fields[0].mode));
                first.push_back(group);
            }
        } else if (kind == "value too wide") {
            F& f = AnyField(blocks);
            if (f.type != 'C' && f.width < 60) f.value = Text(f.type == 'B' ? 'H' : f.type, 1ull << f.width, f.width + 1);
            if (f.type == 'B') f.value = "1" + std::string(static_cast<std::size_t>(f.width), '0');
        } else if (kind == "unnamed type") {
            F& f = AnyField(blocks);
            f.type = "hXdbcieZ0-"[Int(0, 9)];
            if (f.value.empty()) f.value = "1";
        } else if (kind == "no width") {
            F& f = AnyField(blocks);
            f.endeShift = -f.width;
        } else if (kind == "negative width") {
            GroupSpec* group = nullptr;
            F& f = AnyField(blocks, &group);
            if (&f != &group->fields.front()) f.endeShift = -f.width - Int(1, 2);
        } else if (kind == "bit gap") {
            AnyField(blocks).starShift = Chance(0.5) ? 1 : -1;
        } else if (kind == "short bit run") {
            first.push_back(MessageGroup(RandomPid(), 0x3B, 2));
            first.back().fields.push_back(Field('B', Int(1, 7), 0x3B));
        } else if (kind == "repeated PID") {
            const std::string pid = RandomPid();
            first.push_back(MessageGroup(pid, 0x2E, Int(2, 6)));
            first.push_back(Chance(0.5) ? MessageGroup(pid, 0x3B, Int(2, 6)) : Group34(pid));
            if (variant == "HRVDM01") first.insert(first.begin(), MessageGroup(pid, 0x2E, 3));
        } else if (kind == "GRP comes again") {
            // whole groups of a key already used, each with its own PID, in either mode
            GroupSpec again = Chance(0.5) ? MessageGroup(RandomPid(), Chance(0.5) ? 0x2E : 0x3B, Int(2, 6))
                                          : Group34(RandomPid());
            again.grp = AnyGroup(blocks).grp;
            if (first.back().grp == again.grp) first.push_back(RandomGroup(variant));
            first.push_back(again);
            if (Chance(0.5) && first.front().grp != again.grp) first.insert(first.begin(), again);
        } else if (kind == "group across blocks") {
            GroupSpec whole = Group34(RandomPid(), 6 + Int(0, 6));
            GroupSpec tail{whole.grp, {}};
            const std::size_t cut = static_cast<std::size_t>(Int(1, static_cast<int>(whole.fields.size()) - 1));
            tail.fields.assign(whole.fields.begin() + static_cast<std::ptrdiff_t>(cut), whole.fields.end());
            whole.fields.resize(cut);
            int bits = 0;
            for (const F& f : whole.fields) bits += f.width;
            tail.fields.front().starShift = bits;   // the bits go on where the first part ended
            first.push_back(whole);
            blocks.push_back({tail});
        } else if (kind == "two blocks") {
            blocks.push_back({RandomGroup(variant)});
        } else if (kind == "checksum anywhere") {
            F& f = AnyField(blocks);
            f.type = 'C';
            f.value.clear();
        } else if (kind == "mode anywhere") {
            const int modes[] = {0x34, 0x2E, 0x3B, 0x37, 0x10, 0x36, 0x29};
            AnyField(blocks).mode = modes[Int(0, 6)];
        } else if (kind == "count off") {
            GroupSpec group = Group34(RandomPid());
            const int count = static_cast<int>(std::stoul(group.fields[1].value, nullptr, 16));
            group.fields[1].value = Hex(static_cast<unsigned>(std::max(0, count + (Chance(0.5) ? 1 : -1))), 2);
            first.push_back(group);
        } else if (kind == "long message") {
            first.push_back(MessageGroup(RandomPid(), 0x2E, Int(7, 9)));
        } else if (kind == "lone record") {
            first.insert(first.begin() + Int(0, static_cast<int>(first.size())), MessageGroup(RandomPid(), 0x3B, 1));
        } else if (kind == "PID spelling") {
            // texts that are or are not the variants' "50", "20" and "4A", in every type that
            // takes them: a decimal 80, 32 or 74 is the byte 0x50, 0x20 or 0x4A, a text none of them
            const std::string spellings[] = {"050", "4a", "020", "04A", "20", "4A", "50", "80", "32", "74"};
            GroupSpec group = Chance(0.5) ? MessageGroup("00", 0x2E, Int(2, 5)) : Group34("00");
            group.fields[0] = PidField(spellings[Int(0, 9)], group.fields[0].mode);
            first.push_back(group);
        } else if (kind == "bad digit") {
            F& f = AnyField(blocks);
            if (f.type != 'C') f.value.insert(f.value.begin() + Int(0, static_cast<int>(f.value.size())), "G2x+ A"[Int(0, 5)]);
        } else if (kind == "checksum width") {
            first.push_back(MessageGroup(RandomPid(), 0x2E, 2));
            first.back().fields.push_back({'C', Chance(0.5) ? 16 : 4, "", 0x2E});
        } else if (kind == "field inside a byte") {
            GroupSpec group = MessageGroup(RandomPid(), 0x3B, 1);
            group.fields.push_back(Field("DHEI"[Int(0, 3)], Int(1, 7), 0x3B));
            group.fields.push_back(Field("DHEIB"[Int(0, 4)], 8, 0x3B));
            first.push_back(group);
        } else if (kind == "odd widths") {
            // fields of 9-12, 17-20 and 25-28 bits in both kinds of groups
            const int widths[] = {9, 10, 11, 12, 17, 18, 19, 20, 25, 26, 27, 28};
            GroupSpec message = MessageGroup(RandomPid(), Chance(0.5) ? 0x2E : 0x3B, 1);
            int bytes = 1;
            while (bytes < 4) {
                const int width = widths[Int(0, 11)];
                if (bytes + (width + 7) / 8 > 6) break;
                message.fields.push_back(Field("DHEI"[Int(0, 3)], width, message.fields[0].mode));
                bytes += (width + 7) / 8;
            }
            first.push_back(message);
            GroupSpec group = Group34(RandomPid(), 0);
            int data = 0;
            for (int n = Int(1, 4); n > 0; --n) {
                const int width = widths[Int(0, 11)];
                group.fields.push_back(Field("DHEI"[Int(0, 3)], width, 0x34));
                data += (width + 7) / 8;
            }
            group.fields[1].value = Hex(static_cast<unsigned>(data), 2);
            first.insert(first.begin() + Int(0, static_cast<int>(first.size())), group);
        } else if (kind == "narrow fields") {
            // fields narrower than a byte one behind the other, each a byte of its own
            GroupSpec group = MessageGroup(RandomPid(), Chance(0.5) ? 0x2E : 0x3B, 1);
            for (int n = Int(1, 5); n > 0; --n) group.fields.push_back(Field("DHEI"[Int(0, 3)], Int(1, 7), group.fields[0].mode));
            first.push_back(group);
        } else if (kind == "parts of 0004471230") {
            // parts of every length, each beginning with its own PID's record, among the others:
            // messages of one to seven records (now and then longer than a message) and
            // download groups; now and then records of mode 34 without a header of their own,
            // as if they went on behind the part before them
            const int parts = Int(1, 4);
            for (int p = 0; p < parts; ++p) {
                const int records = Chance(0.8) ? Int(2, 6) : Chance(0.3) ? Int(8, 13) : Chance(0.5) ? 1 : 7;
                GroupSpec part = Chance(0.3)   ? Group34(RandomPid(), Int(0, 8))
                                 : Chance(0.1) ? MessageGroup(RandomPid(), 0x34, Int(1, 7))
                                               : MessageGroup(RandomPid(), Chance(0.5) ? 0x2E : 0x3B, records);
                if (variant == "HRVKWS21") part.grp = "0004471230";
                // never right behind a part in the same block: the two would be one group
                Block& block = blocks[static_cast<std::size_t>(Int(0, static_cast<int>(blocks.size()) - 1))];
                const int at = Int(0, static_cast<int>(block.size()));
                block.insert(block.begin() + at, part);
                if (at > 0 && block[static_cast<std::size_t>(at - 1)].grp == part.grp) {
                    block.insert(block.begin() + at, RandomGroup(variant));
                }
                if (at + 1 < static_cast<int>(block.size()) && block[static_cast<std::size_t>(at + 1)].grp == part.grp) {
                    block.insert(block.begin() + at + 1, RandomGroup(variant));
                }
            }
        } else if (kind == "decimal digits") {
            // decimal fields, four widths of the 32 in each source and the next with the next
            // index, each with a value of exactly the field's digits (width / 4) or one that
            // needs more: within the field's bits where the width leaves room, else past them
            for (int k = 0; k < 4; ++k) {
                const int width = (m_index + 8 * k) % 32 + 1;
                const int digits = width / 4;
                const std::uint64_t top = 1ull << (4 * digits);   // the first value of one digit more
                const std::uint64_t field = 1ull << width;
                std::uint64_t value;
                if (Chance(0.85)) {
                    value = digits == 0 ? Fitting(width)
                                        : std::uniform_int_distribution<std::uint64_t>(top / 16, top - 1)(m_rng);
                    if (Chance(0.2)) value = digits == 0 ? field - 1 : top - 1;
                } else {
                    value = top < field ? std::uniform_int_distribution<std::uint64_t>(top, field - 1)(m_rng) : field;
                    if (Chance(0.3)) value = top;
                }
                const F decimal{'D', width, Text('D', value, width), 0};
                if (Chance(0.5)) {
                    GroupSpec group = MessageGroup(RandomPid(), Chance(0.5) ? 0x2E : 0x3B, 1);
                    group.fields.push_back(decimal);
                    group.fields.back().mode = group.fields[0].mode;
                    first.push_back(group);
                } else {
                    GroupSpec group = Group34(RandomPid(), 0);
                    group.fields.push_back(decimal);
                    group.fields.back().mode = 0x34;
                    group.fields[1].value = Hex(static_cast<unsigned>((width + 7) / 8), 2);
                    first.push_back(group);
                }
            }
        } else if (kind == "padded group") {
            // records behind the count: mostly within the message of the last counted one, now
            // and then past it (or with no data message at all), as filler FF or any bytes
            const int data = Int(0, 14);
            GroupSpec group = Group34(RandomPid(), data);
            const int rest = (6 - data % 6) % 6;
            const int padding = rest > 0 && Chance(0.8) ? Int(1, rest) : Int(1, 7);
            if (Chance(0.5)) {
                for (int k = 0; k < padding; ++k) group.fields.push_back({'H', 8, "FF", 0x34});
            } else {
                for (const F& f : Fill(padding, 0x34, false)) group.fields.push_back(f);
            }
            first.insert(first.begin() + Int(0, static_cast<int>(first.size())), group);
        } else if (kind == "wide field") {
            // wider than 32 bits, at the end of a download group's data
            const int width = Int(33, 72);
            GroupSpec group = Group34(RandomPid(), (width + 7) / 8);
            group.fields.resize(6);
            group.fields.push_back(Field("DHEIB"[Int(0, 4)], width, 0x34));
            first.push_back(group);
        } else if (kind == "the variant's own group") {
            if (variant == "HRVKWS21") {
                GroupSpec group = Chance(0.5) ? MessageGroup(RandomPid(), 0x2E, Int(2, 6)) : Group34(RandomPid());
                group.grp = "0004471230";
                Scatter(blocks, group, variant);
            } else if (variant == "HRVABSEU12") {
                // whole messages of six records now and then, the short message's tail filled
                // with anything
                first.push_back(MessageGroup(Chance(0.5) ? "20" : "4A", Chance(0.5) ? 0x2E : 0x3B, Chance(0.5) ? 6 : Int(4, 6)));
            } else if (variant == "HRVDM01") {
                first.push_back(Group34("50"));
            }
        }
    }

    // The group's fields in parts, each cut outside a run of bit fields, set
    // among the first block's other groups where a part is never next to another part; or now
    // and then the first part ending the first block and the others beginning the next.
    void Scatter(std::vector<Block>& blocks, const GroupSpec& group, const std::string& variant) {
        Block& block = blocks[0];
        std::vector<std::size_t> cuts;
        for (std::size_t k = 0; k + 1 < group.fields.size(); ++k) {
            if (!(group.fields[k].type == 'B' && group.fields[k + 1].type == 'B')) cuts.push_back(k + 1);
        }
        std::vector<GroupSpec> parts;
        std::size_t from = 0;
        for (std::size_t cut : cuts) {
            if (parts.size() == 2 || !Chance(0.6)) continue;
            parts.push_back({group.grp, {group.fields.begin() + static_cast<std::ptrdiff_t>(from),
                                         group.fields.begin() + static_cast<std::ptrdiff_t>(cut)}});
            from = cut;
        }
        parts.push_back({group.grp, {group.fields.begin() + static_cast<std::ptrdiff_t>(from), group.fields.end()}});
        if (parts.size() > 1 && Chance(0.5)) {
            block.push_back(parts.front());
            Block next;
            for (std::size_t k = 1; k < parts.size(); ++k) {
                next.push_back(parts[k]);
                next.push_back(RandomGroup(variant));
            }
            blocks.insert(blocks.begin() + 1, next);
            return;
        }
        while (block.size() < parts.size()) block.push_back(RandomGroup(variant));
        Block mixed;
        for (std::size_t k = 0; k < block.size(); ++k) {
            if (k < parts.size()) mixed.push_back(parts[k]);
            mixed.push_back(block[k]);
        }
        block = mixed;
    }

    void Render(const GroupSpec& group, std::vector<std::string>& texts) const {
        int bit = 1;
        for (const F& f : group.fields) {
            const int star = bit + f.starShift;
            const int ende = star + f.width - 1 + f.endeShift;
            texts.push_back(paramsource::RecordLine(group.grp, f.mode, star, std::max(ende, 0), f.type, f.value));
            bit = ende + 1;
        }
    }

    std::mt19937 m_rng;
    std::string m_part;
    int m_grp = 0;
    int m_index = 0;
};

}  // namespace legacygen
