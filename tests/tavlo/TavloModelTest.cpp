// Generated parameter source files run through whole legacy jobs against the simulated older
// ECUs of every variant; the model of the download judges each: the ECU receives exactly the
// messages the model lays out and keeps what it says, or the job is refused, at the step the
// model names, with nothing sent.
#include <algorithm>
#include <map>
#include <random>
#include <optional>
#include <set>

#include "LegacyDownloadModel.h"
#include "LegacySourceGenerator.h"
#include "TavloFixture.h"

namespace {

// The vehicle number of every model job: it names the source file RunJob writes (kModelFin +
// "_042.par"), is the FIN handed to FindData, and goes into each line VehicleLine builds, so the
// one file in Para is always the one FindData is asked to find.
const std::string kModelFin = "XQW66660123456789";
// The part number the ECU reports: HRVKWS21's own group 0004471230 belongs to a part number
// that ends in 30.
std::string PartOf(const std::string& variant) {
    // Only the exact spelling "HRVKWS21" gets "0004461430"; every other variant, the lowercase
    // "hrvabseu12" included, gets "0004461402", the qzNumber DownloadingEcuJson already carries,
    // so the replace in RunJob leaves those descriptions unchanged. Grp takes the last two digits
    // of this, "30" or "02", for its group keys.
    return variant == "HRVKWS21" ? "0004461430" : "0004461402";
}

// The .mod section, pre-service and initialisation job of a generated job: entries under keys
// that the source's value texts look up (mostly short services, now and then one as long as the
// library reads or longer), long notes under keys no pass may look up ("Hinweis", and "0A",
// which the library asks as "A") or one may ("99"), a pre-service mostly short, now and then as
// long as the library reads it or longer, and initialisation jobs with and without ":".
legacymodel::Services ServicesFor(const legacygen::Source& source, std::uint32_t seed) {
    // Seeded by the caller (the job's index), so the same job draws the same .mod entries,
    // pre-service and initialisation job on every run, and a failure can be repeated.
    std::mt19937 rng(seed);
    // Draws uniformly from 0 to n - 1; n must be at least 1, which the values.empty() test below
    // keeps for the loop that draws from values.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    legacymodel::Services services;
    // The value texts of the source: what stands behind a line's first 22 characters, the record's
    // text from column 22 on; lines of 22 characters or fewer give none.
    std::vector<std::string> values;
    for (const std::string& text : source.texts) {
        if (text.size() > 22) values.push_back(text.substr(22));
    }
    // Longer than the 79 characters the library reads of a .mod entry, so it tests that an entry
    // under a key no pass looks up is never read, whatever its length.
    const std::string note = "Bitte nur mit Freigabe der Fachabteilung verwenden, sonst bleibt das Geraet gesperrt, "
                             "siehe Werkstatthandbuch Kapitel 12.";
    // "Hinweis" is written in every job; "0A" in about one of two and "99" in about one of three,
    // each by its own draw.
    services.mod["Hinweis"] = note;
    if (pick(2) == 0) services.mod["0A"] = note;
    if (pick(3) == 0) services.mod["99"] = note;
    // Zero to three entries drawn from the source's own values, so keys a pass really looks up;
    // two draws can land on the same key, and the later service then replaces the earlier one in
    // the map. With no value texts the loop runs zero times.
    for (std::size_t k = values.empty() ? 0 : pick(4); k > 0; --k) {
        const std::string key = legacymodel::detail::ModKey(values[pick(values.size())]);
        // Ten kinds: 0 to 5 (six in ten) the short FN_Unlock, 6 and 7 the longest name the library
        // reads (79 characters), 8 one character longer (80), 9 a name of 153 characters.
        const std::size_t kind = pick(10);
        services.mod[key] = kind < 6    ? "FN_Unlock"
                            : kind < 8  ? kLongestModService
                            : kind == 8 ? kLongestModService + "X"
                                        : "FN_" + std::string(150, 'Z');
    }
    // Seven in ten FN_Open, two in ten the longest pre-service the library reads (127 characters),
    // one in ten one character longer (128).
    const std::size_t pre = pick(10);
    services.pre = pre < 7 ? "FN_Open" : pre < 9 ? kLongestPreService : kLongestPreService + "Q";
    // Ten choices, three of them empty, so about three jobs in ten run no initialisation job; the
    // others cover a text after ":", an empty text, a text that holds ":", no ":" at all, and ":"
    // with no service before it.
    const char* const inits[] = {"", "", "", "FN_Init:abc", "FN_Init:", "FN_Init:a:b", "FN_Init", "FN_Plain",
                                 "FN_Open", ":abc"};
    services.init = inits[pick(std::size(inits))];
    return services;
}

// Only requests whose first byte is 34, 36, 37, 2E, 3B or 29 count as the download's traffic; the
// others, such as the "10 85" sessions of the open services, are left out of every comparison of
// what the ECU received.
bool IsParameterMessage(const std::vector<std::uint8_t>& request) {
    // Built once on the first call and shared by all later calls.
    static const std::set<std::uint8_t> services = {0x34, 0x36, 0x37, 0x2E, 0x3B, 0x29};
    return !request.empty() && services.count(request.front()) != 0;
}

// Each byte as two uppercase hex digits and a blank, the last one included: {0x2E, 0x60} gives "2E
// 60 ", the form of the expected strings in SendTheirBytesAsBefore; byte[4] holds the two digits,
// the blank and the terminator.
std::string HexText(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char byte[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(byte, sizeof byte, "%02X ", b);
        text += byte;
    }
    return text;
}

}  // namespace

// The part index is the test's parameter: RunPart runs only the jobs that fall to that part, so
// the four instantiated parts share the whole sample between them.
class TavloModel : public TavloTest, public ::testing::WithParamInterface<int> {
protected:
    // One legacy job as the shell drives it, from the source file of the FIN on; the outcome
    // as the job's return code would tell it.
    // With a test value, the job's download is the test download.
    legacymodel::Outcome RunJob(const legacygen::Source& source, std::optional<std::uint8_t> test,
                                const legacymodel::Services& services = {}) {
        // Each job starts from a new object, no channel, a reset simulated runtime and an empty
        // log, so Received, Trace, CallCount and the log lines belong to this job alone.
        Restart();
        // Removes the source file of the job before, so the existence check at the end of Judge
        // sees only what this job left.
        std::filesystem::remove_all(dir / "Para");
        // The downloading ECU of the variant, its qzNumber replaced by the part number that
        // variant reports; for HRVKWS21 "0004461402" becomes "0004461430".
        std::string ecu = DownloadingEcuJson(source.variant);
        ecu.replace(ecu.find("0004461402"), 10, PartOf(source.variant));
        // The workshop of the variant is laid out once for the jobs that follow each other on
        // it; each job begins with an ECU that keeps nothing.
        if (ecu != m_workshopEcu) {
            // A new variant gets a new workshop: the whole Cbf folder goes, so neither the earlier
            // description nor its state file stays; debug level 1 instead of the fixture's 4.
            std::filesystem::remove_all(dir / "Data/Cbf");
            WriteWorkshop(1, ecu, source.variant);
            m_workshopEcu = ecu;
        } else {
            // Same description as the job before: only the state file is removed, so the ECU
            // starts with no parameter bytes kept but the files are not written again.
            std::filesystem::remove(dir / "Data/Cbf" / (source.variant + ".state"));
        }
        // Written after WriteWorkshop, which lays down its own driver file; an empty m_driver
        // keeps the workshop's interface.
        if (!m_driver.empty()) dir.write("Data/Driver/Kestrin.drv", m_driver);
        // The .mod holds only the job's entries, in the map's key order; with no entries every
        // pass falls back to the pre-service.
        std::string mod = "[" + source.variant + "]\r\n";
        for (const auto& [key, service] : services.mod) mod += key + "=" + service + "\r\n";
        dir.write("Kestrin/Kestrin.mod", mod);
        // Cleared before anything can fail, so a job refused at PrepareData reports no opened
        // services.
        m_opened.clear();
        Open();
        std::vector<std::string> lines;
        for (const std::string& text : source.texts) {
            // Each text gets the FIN and its own index, the count of lines built so far: 0 for the
            // first text, 1 for the next.
            lines.push_back(legacymodel::VehicleLine(kModelFin, text, lines.size()));
        }
        std::filesystem::create_directories(dir / "Para");
        WriteParamSource(dir / "Para", kModelFin + "_042.par", '3', lines);
        CString pattern((dir / "Para" / "*.par").wstring()), fin(win32::AnsiToWide(kModelFin));
        wchar_t diag[4], id[4], date[5];
        // Read as the job reads it before looking for data; its outputs land in the small buffers
        // and are not checked here.
        QZSachnummerlesen(handle, &m_channel, diag, id, date);
        FindData(handle, &pattern, &fin);
        // PrepareData returning 0 ends the job before any download, with nothing from Download
        // sent and m_opened empty.
        if (PrepareData(handle) == 0) return legacymodel::Outcome::RefusedData;
        // Everything the ECU received up to here, the part-number reading included; Judge compares
        // against it to show that a refused download sent nothing.
        m_requestsBeforeDownload = dorvex::sim::Received(source.variant).size();
        // The post-service is always FN_Post; OpenedServices drops it again, since every download
        // runs it.
        CString init(win32::AnsiToWide(services.init)), pre(win32::AnsiToWide(services.pre)), post(L"FN_Post");
        // Clears the trace only now, so OpenedServices sees the calls of the download and not
        // those of opening, reading or preparing.
        dorvex::sim::ClearTrace();
        // A test value chooses DownloadTest, which takes that byte; the trailing 0, 4, 500000 are
        // the same arguments OpenChannel got in TryOpen, the driver type and baud rate of the ECU
        // descriptions.
        const bool done = test ? DownloadTest(handle, &m_channel, &init, &pre, &post, *test, 0, 4, 500000)
                               : Download(handle, &m_channel, &init, &pre, &post, 0, 4, 500000);
        // Taken before the check of done, so a refused download still shows which services it ran.
        m_opened = OpenedServices();
        if (!done) return legacymodel::Outcome::RefusedDownload;
        // Only variants whose names begin with HRVDM also get an ECU reset; its result is not
        // checked, and its request, beginning with 11, is no parameter message, so the comparison
        // in Judge does not see it.
        if (source.variant.rfind("HRVDM", 0) == 0) {
            CString name(m_ecuName), reset(L"FN_Reset_81h");
            EcuReset(handle, &m_channel, L"11", L"81", &name, &reset, &init, &pre, &post);
        }
        return legacymodel::Outcome::Downloaded;
    }

    // Counted by RunJob just before the download; read by Judge only for refused downloads.
    std::size_t m_requestsBeforeDownload = 0;
    std::string m_driver;   // the interface's driver file of the jobs, where not the workshop's
    std::string m_workshopEcu;   // the ECU description the workshop holds
    std::vector<legacymodel::Run> m_opened;   // the services the download ran, but its post-services

    // The services run since the trace was cleared, with the text each was given, as the
    // runtime saw them; the post-service left out.
    static std::vector<legacymodel::Run> OpenedServices() {
        // Finds name="..." in a trace entry's arguments and takes everything up to the last quote
        // of the arguments: service="FN_Open" gives FN_Open. A missing name gives an empty string.
        const auto quoted = [](const std::string& arguments, const std::string& name) {
            const std::size_t at = arguments.find(name + "=\"");
            if (at == std::string::npos) return std::string();
            const std::size_t from = at + name.size() + 2;
            return arguments.substr(from, arguments.rfind('"') - from);
        };
        std::vector<legacymodel::Run> runs;
        for (const dorvex::sim::TraceEntry& entry : dorvex::sim::Trace()) {
            // Each created service IO starts a run with no text; a string preparation that follows
            // gives its text to the latest run, so FN_Init run without a text stays nullopt while
            // FN_Init given "" has an empty text.
            if (entry.function == "DMCreateDiagServiceIO") runs.push_back({quoted(entry.arguments, "service"), std::nullopt});
            if (entry.function == "DMDiagServiceIOSetStringPrepParam" && !runs.empty()) {
                runs.back().parameter = quoted(entry.arguments, "text");
            }
        }
        // The post-service runs at the end of every download, so it is left out rather than laid
        // out by the model for each case.
        std::erase_if(runs, [](const legacymodel::Run& run) { return run.service == "FN_Post"; });
        return runs;
    }

    // One text per list, so a mismatch prints both orders in full: a run of FN_Init with "abc"
    // then FN_Open shows as "FN_Init(abc) FN_Open ".
    static std::string Shown(const std::vector<legacymodel::Run>& runs) {
        std::string text;
        for (const legacymodel::Run& run : runs) text += run.service + (run.parameter ? "(" + *run.parameter + ")" : "") + " ";
        return text;
    }

    // Runs the source through a whole job and compares what the ECU received and keeps with
    // the model; the job's outcome.
    legacymodel::Outcome Judge(const legacygen::Source& source, std::optional<std::uint8_t> test,
                               const legacymodel::Services& services = {}) {
        const std::string& variant = source.variant;
        // The model gets the same texts, part number, variant, test value and services as the job,
        // and lays out the outcome, messages, opened services, passes and kept bytes that the
        // checks below compare.
        const legacymodel::Expected expected =
            legacymodel::Model(source.texts, PartOf(variant), variant, test, services);
        // The trace names the variant, the kind of source, the model's reason and every text, so a
        // failure can be rebuilt from the log alone.
        std::string shown = variant + " / " + source.kind + (test ? " / test download" : "") + " (" + expected.why + "):\n";
        for (const std::string& text : source.texts) shown += "  " + text + "\n";
        shown += "  .mod:";
        // Services are shown by their first 12 characters and their length, so a 153-character
        // name reads as FN_ZZZZZZZZZ(153) and the lengths that decide the case stay visible.
        for (const auto& [key, service] : services.mod) shown += " " + key + "=" + service.substr(0, 12) + "(" + std::to_string(service.size()) + ")";
        shown += "; pre-service of " + std::to_string(services.pre.size()) + "; init job '" + services.init + "'\n";
        // Attached to every failure below, those inside RunJob's ASSERT in Open included.
        SCOPED_TRACE(shown);

        const legacymodel::Outcome outcome = RunJob(source, test, services);
        // Compared as ints so a mismatch prints numbers; the log is dumped with it.
        EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(expected.outcome)) << Dump();
        std::vector<std::string> received, laidOut;
        // All parameter messages the ECU received since the runtime was reset, in the order
        // received, against the model's messages in the order laid out: an order change fails as
        // surely as a byte change.
        for (const auto& request : dorvex::sim::Received(variant)) {
            if (IsParameterMessage(request)) received.push_back(HexText(request));
        }
        for (const auto& message : expected.messages) laidOut.push_back(HexText(message));
        EXPECT_EQ(received, laidOut);
        if (outcome == legacymodel::Outcome::Downloaded) {
            // Services and passes are only checked when the job downloaded; a refused job is
            // judged by what it sent and kept.
            EXPECT_EQ(Shown(m_opened), Shown(expected.opened));
            // A variant that takes a connection of its own per pass must close a channel once for
            // each pass; the others must not close one during the job at all.
            EXPECT_EQ(dorvex::sim::CallCount("CMCloseChannel"), expected.connectionPerPass ? expected.passes : 0u);
            // the workshop's interface keeps its ignition on, whatever the download left open
            if (m_driver.empty()) {
                // With the workshop's driver the ignition must read as on (0); a job with its own
                // driver file scripts the ignition itself, so it is not checked here.
                EXPECT_EQ(CheckIgnition(handle, &m_channel), 0) << Dump();
            }
        }
        if (outcome == legacymodel::Outcome::RefusedDownload) {
            // a refused download sends nothing at all, not even the opening of its first pass
            EXPECT_EQ(dorvex::sim::Received(variant).size(), m_requestsBeforeDownload);
        }
        // Checked for every outcome: a refused job must leave the ECU keeping what the model says,
        // which can be nothing.
        EXPECT_EQ(dorvex::sim::ParameterBytes(variant), expected.kept);
        // a source file serves the one download that succeeded; a test download leaves it
        EXPECT_EQ(std::filesystem::exists(dir / "Para" / (kModelFin + "_042.par")),
                  outcome != legacymodel::Outcome::Downloaded || test.has_value());
        return outcome;
    }

    // Runs every variant with every kind of source, each a few times with its own seed.
    void RunPart(int part, int parts, int rounds) {
        // The number of jobs that ended in each outcome, checked at the end to prove the sample
        // reached every one.
        std::map<legacymodel::Outcome, int> outcomes;
        // Counts every round, kind and variant across all parts; a job falls to this part when its
        // position modulo parts equals part, and the index is raised first, so with four parts
        // part 0 takes positions 0, 4, 8 and stores the indexes 1, 5, 9.
        int index = 0;
        struct Job {
            int index, round;
            std::string kind, variant;
        };
        std::vector<Job> jobs;
        for (int round = 0; round < rounds; ++round) {
            for (const std::string& kind : legacygen::kKinds) {
                for (const std::string& variant : legacygen::kVariants) {
                    if (index++ % parts != part) continue;
                    jobs.push_back({index, round, kind, variant});
                }
            }
        }
        // The jobs of a variant one after the other, on the workshop laid out for it once.
        std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.variant < b.variant; });
        for (const Job& job : jobs) {
            // The seed depends on the index and round, so each job's source is the same on every
            // run; the generator is told the variant's part number.
            legacygen::Generator generator(static_cast<std::uint32_t>(7919 * job.index + job.round), PartOf(job.variant));
            const legacygen::Source source = generator.Make(job.variant, job.kind, job.index);
            // every third job is a test download
            std::optional<std::uint8_t> test;
            // An index divisible by three gives a test download whose byte is 37 times the index
            // cut to eight bits: index 3 gives 111 (0x6F), index 9 gives 333 - 256 = 77 (0x4D).
            if (job.index % 3 == 0) test = static_cast<std::uint8_t>(37 * job.index);
            // The services are drawn from the same index, so they too repeat run after run.
            ++outcomes[Judge(source, test, ServicesFor(source, static_cast<std::uint32_t>(job.index)))];
            // Stops at the first failing job, so the log and the trace shown belong to it.
            if (HasFailure()) return;
        }
        // HRVKWS21's parts of its group 0004471230 in more shapes than one job per round gives.
        for (int round = 0; round < 4 * rounds; ++round) {
            for (const std::string kind : {"parts of 0004471230", "the variant's own group"}) {
                if (index++ % parts != part) continue;
                // Another prime factor than above, so these sources are not the ones the first
                // loop drew for the same index.
                legacygen::Generator generator(static_cast<std::uint32_t>(104729 * index + round), PartOf("HRVKWS21"));
                std::optional<std::uint8_t> test;
                // The same rule as above: every third index is a test download with the byte 37
                // times the index.
                if (index % 3 == 0) test = static_cast<std::uint8_t>(37 * index);
                const legacygen::Source source = generator.Make("HRVKWS21", kind, index);
                ++outcomes[Judge(source, test, ServicesFor(source, static_cast<std::uint32_t>(index)))];
                if (HasFailure()) return;
            }
        }
        // The sample reaches every end.
        EXPECT_GT(outcomes[legacymodel::Outcome::Downloaded], 0);
        EXPECT_GT(outcomes[legacymodel::Outcome::RefusedData], 0);
        EXPECT_GT(outcomes[legacymodel::Outcome::RefusedDownload], 0);
    }
};

TEST_P(TavloModel, GeneratedSourcesDownloadAsTheModelSays) {
    // Four parts, matching the range below, each running five rounds of every kind and variant.
    RunPart(GetParam(), 4, 5);
}

// Parameters 0 to 3, one instantiation per part; parts is fixed at 4 in the test.
INSTANTIATE_TEST_SUITE_P(Part, TavloModel, ::testing::Range(0, 4));

namespace {

using paramsource::RecordLine;

// A group key of the part number of the variant.
std::string Grp(int n, const std::string& variant) {
    // Ten characters: "000447", 40 + n and the part number's last two digits, so Grp(1, "HRVXX01")
    // is "0004474102" and Grp(1, "HRVKWS21") is "0004474130"; it stays ten characters while 40 + n
    // has two digits.
    return "000447" + std::to_string(40 + n) + PartOf(variant).substr(8);
}

// A message group: its identifier, then one byte field per value (the last a C for "C").
std::vector<std::string> Message(const std::string& grp, int mode, const std::string& pid, std::vector<std::string> values) {
    // The first record carries the PID in bits 1 to 8 as a hexadecimal text; the values follow,
    // one byte each.
    std::vector<std::string> texts = {RecordLine(grp, mode, 1, 8, 'H', pid)};
    for (std::size_t k = 0; k < values.size(); ++k) {
        // Value k takes bits 9 + 8k to 16 + 8k: the first value 9 to 16, the second 17 to 24.
        const int star = 9 + 8 * static_cast<int>(k);
        // "C" becomes a checksum record with no text; any other value is a hexadecimal text.
        texts.push_back(values[k] == "C" ? RecordLine(grp, mode, star, star + 7, 'C', "")
                                         : RecordLine(grp, mode, star, star + 7, 'H', values[k]));
    }
    return texts;
}

// A download group of the values behind its header (the count of them, two checksum places).
std::vector<std::string> Download34(const std::string& grp, const std::string& pid, std::vector<std::string> values) {
    // The first place is only filled to be erased; the count, two zero bytes and two checksum
    // places follow, then the data.
    std::vector<std::string> header = {"", std::to_string(values.size()), "00", "00", "C", "C"};
    char count[4];
    // The count as two hex digits: 10 values give "0A".
    std::snprintf(count, sizeof count, "%02zX", values.size());
    header[1] = count;
    header.insert(header.end(), values.begin(), values.end());
    // Erasing the placeholder leaves {count, "00", "00", "C", "C", data...}: Download34(g, "50",
    // {"01", "02", "03"}) gives the PID line, five header lines and three data lines, eight byte
    // fields behind the PID.
    header.erase(header.begin());
    return Message(grp, 0x34, pid, header);
}

// One group of byte fields of one GRP run, its bits one behind the other: a part's identifier
// and its bytes, then the next part's identifier and bytes, and so on.
std::vector<std::string> GrpRun(const std::string& grp, int mode, std::vector<std::string> values) {
    // No record here stands apart as a PID: each value gets the next eight bits from bit 1, so
    // twelve values fill bits 1 to 96 of one group.
    std::vector<std::string> texts;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const int star = 1 + 8 * static_cast<int>(k);
        texts.push_back(RecordLine(grp, mode, star, star + 7, 'H', values[k]));
    }
    return texts;
}

// The group with its PID's record written in another type: the same text, another byte.
std::vector<std::string> PidTyped(std::vector<std::string> group, char type) {
    // The record line keeps its type letter at index 21, as the line "0004471199" "2E000001008H60"
    // shows: GRP in 0 to 9, mode in 10 and 11, bits in 12 to 20, type at 21, text from 22.
    group.front()[21] = type;
    return group;
}

// The line with a blank at that place of its text.
std::string Blanked(std::string text, std::size_t at) {
    // At 5 the blank falls inside the GRP; at 10 it falls on the first character of the mode.
    text[at] = ' ';
    return text;
}

// The group with the mode of its data lines (those behind its six header lines) changed.
std::vector<std::string> WithDataMode(std::vector<std::string> group, int mode) {
    // The mode as two hex digits: 0x36 gives "36".
    char text[4];
    std::snprintf(text, sizeof text, "%02X", mode);
    // Index 6 on: index 0 is the PID line and 1 to 5 are the count, the two zero bytes and the two
    // checksum places that Download34 puts before the data; the two mode characters at 10 and 11
    // are replaced.
    for (std::size_t k = 6; k < group.size(); ++k) group[k].replace(10, 2, text);
    return group;
}

// Joins the pieces in the order given, so a case reads as its source file does, block after block.
std::vector<std::string> Texts(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> texts;
    for (const auto& part : parts) texts.insert(texts.end(), part.begin(), part.end());
    return texts;
}

}  // namespace

// Sources of the forms at the edges of the records' rules, each with the end it must reach,
// and judged by the model like the generated ones.
class TavloModelEdges : public TavloModel {};

TEST_F(TavloModelEdges, SourcesAtTheEdgesEndAsTheModelSays) {
    using legacymodel::Outcome;
    // HRVXX01 is the plain variant; HRVKWS21 is the one with a group it gathers.
    const std::string kws = "HRVKWS21", xx = "HRVXX01";
    // A group key ending in "30", like HRVKWS21's part number 0004461430, that the cases scatter
    // between that variant's other groups.
    const std::string gathered = "0004471230";
    // Each case names its variant, its texts, an optional test byte and the end the job must
    // reach; the model must agree with that end too.
    struct Case {
        std::string what, variant;
        std::vector<std::string> texts;
        std::optional<std::uint8_t> test;
        Outcome outcome;
    } cases[] = {
        {"HRVKWS21 moves the parts of 0004471230 from between other groups, each a group of its own", kws,
         Texts({{PartOf(kws)}, Message(Grp(1, kws), 0x2E, "10", {"01", "02"}), Message(gathered, 0x2E, "11", {"03"}),
                Message(Grp(2, kws), 0x3B, "12", {"04"}), Message(gathered, 0x2E, "05", {"06"})}),
         std::nullopt, Outcome::Downloaded},
        {"HRVKWS21 refuses a download group whose count reaches into the next part", kws,
         Texts({{PartOf(kws)}, Message(Grp(1, kws), 0x2E, "10", {"01"}),
                [&] {
                    // Five values give the PID line, five header lines and five data lines;
                    // keeping nine drops the last two data lines, which come back in a later
                    // block.
                    std::vector<std::string> head = Download34(gathered, "11", {"21", "22", "23", "24", "25"});
                    head.resize(9);   // the header and three data bytes; two more in the next block
                    return head;
                }(),
                {"", PartOf(kws)}, Message(gathered, 0x34, "24", {"25"}), Message(Grp(2, kws), 0x2E, "12", {"02"})}),
         std::nullopt, Outcome::RefusedDownload},
        {"the test download of HRVKWS21 sends the parts of 0004471230 where they stand", kws,
         Texts({{PartOf(kws)}, Message(gathered, 0x2E, "11", {"03"}), Message(Grp(2, kws), 0x3B, "12", {"04"}),
                Message(gathered, 0x2E, "05", {"06"})}),
         0x5A, Outcome::Downloaded},
        {"HRVKWS21 sends two whole parts of 0004471230 as two messages", kws,
         Texts({{PartOf(kws)}, Message(gathered, 0x2E, "70", {"01", "02", "03", "04", "05"}),
                Message(Grp(2, kws), 0x3B, "12", {"04"}), Message(gathered, 0x2E, "71", {"06", "07", "08", "09", "0A"})}),
         std::nullopt, Outcome::Downloaded},
        {"HRVKWS21 sends two whole download groups of 0004471230 as two passes", kws,
         Texts({{PartOf(kws)}, Download34(gathered, "70", {"01", "02", "03", "04", "05", "06"}),
                Message(Grp(2, kws), 0x3B, "12", {"04"}), Download34(gathered, "71", {"07"})}),
         std::nullopt, Outcome::Downloaded},
        {"HRVKWS21 sends short download groups of 0004471230 each counting its own data", kws,
         Texts({{PartOf(kws)}, Download34(gathered, "70", {"01", "02"}), Message(Grp(2, kws), 0x3B, "12", {"04"}),
                Download34(gathered, "71", {"07"})}),
         std::nullopt, Outcome::Downloaded},
        {"HRVKWS21 refuses one part of 0004471230 longer than its message", kws,
         Texts({{PartOf(kws)}, Message(Grp(1, kws), 0x2E, "10", {"01"}),
                GrpRun(gathered, 0x2E, {"70", "01", "02", "03", "04", "05", "71", "06", "07", "08", "09", "0A"})}),
         std::nullopt, Outcome::RefusedDownload},
        {"the test download of HRVKWS21 refuses that part too", kws,
         Texts({{PartOf(kws)}, Message(Grp(1, kws), 0x2E, "10", {"01"}),
                GrpRun(gathered, 0x2E, {"70", "01", "02", "03", "04", "05", "71"})}),
         0x5A, Outcome::RefusedDownload},
        {"HRVKWS21 refuses a part of one record, moved behind another part", kws,
         Texts({{PartOf(kws)}, Message(gathered, 0x2E, "70", {"01", "02"}), Message(Grp(2, kws), 0x3B, "12", {"04"}),
                Message(gathered, 0x2E, "71", {})}),
         std::nullopt, Outcome::RefusedDownload},
        {"the test download of HRVKWS21 keeps apart parts of 0004471230 that stand one behind the other", kws,
         Texts({{PartOf(kws)}, Message(gathered, 0x2E, "70", {"01", "02"}), {"", PartOf(kws)},
                Message(gathered, 0x2E, "71", {"03"}), Message(Grp(2, kws), 0x3B, "12", {"04"})}),
         0x5A, Outcome::Downloaded},
        {"a GRP that comes again is a group of its own", "HRVXX01",
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "11", {"03"}), Message(Grp(2, xx), 0x3B, "12", {"04"}),
                Message(Grp(1, xx), 0x2E, "05", {"06"})}),
         std::nullopt, Outcome::Downloaded},
        {"a GRP that comes again in a download group", xx,
         Texts({{PartOf(xx)}, Download34(Grp(1, xx), "60", {"01"}), Download34(Grp(2, xx), "61", {"02", "03"}),
                Download34(Grp(1, xx), "62", {"04"})}),
         std::nullopt, Outcome::Downloaded},
        {"a checksum ending a message", xx,
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01", "02", "03", "04", "C"})}), std::nullopt,
         Outcome::Downloaded},
        {"a checksum taken before the sixth place", xx,
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01", "C"})}), std::nullopt, Outcome::RefusedDownload},
        {"a checksum inside a message", xx, Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"C", "01"})}),
         std::nullopt, Outcome::RefusedDownload},
        {"a checksum as a message's identifier", xx,
         {PartOf(xx), RecordLine(Grp(1, xx), 0x2E, 1, 8, 'C', ""), RecordLine(Grp(1, xx), 0x2E, 9, 16, 'H', "01")},
         std::nullopt, Outcome::RefusedDownload},
        {"a checksum among a download group's data", xx, Texts({{PartOf(xx)}, Download34(Grp(1, xx), "50", {"01", "C"})}),
         std::nullopt, Outcome::RefusedDownload},
        {"the test download sends its value at a checksum place", xx,
         Texts({{PartOf(xx)}, Download34(Grp(1, xx), "50", {"01", "C"})}), 0x33, Outcome::Downloaded},
        {"HRVDM01 finds no group 50 in one spelled 050", "HRVDM01",
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01"}), Download34(Grp(2, xx), "050", {"01"})}),
         std::nullopt, Outcome::RefusedDownload},
        {"HRVDM01 finds no group 50 in a decimal 80, the byte 0x50", "HRVDM01",
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01"}), PidTyped(Download34(Grp(2, xx), "80", {"01"}), 'D')}),
         std::nullopt, Outcome::RefusedDownload},
        {"HRVDM01 begins with a decimal 50, the byte 0x32", "HRVDM01",
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01"}), PidTyped(Download34(Grp(2, xx), "50", {"01"}), 'D')}),
         std::nullopt, Outcome::Downloaded},
        {"the test download of HRVDM01 keeps the bytes of a decimal 50", "HRVDM01",
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01"}), PidTyped(Download34(Grp(2, xx), "50", {"01"}), 'I')}),
         0x44, Outcome::Downloaded},
        {"HRVABSEU12 cuts no message of 020 or 4a", "HRVABSEU12",
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "020", {"01", "02", "03", "04"}),
                Message(Grp(2, xx), 0x3B, "4a", {"01", "02", "03"})}),
         std::nullopt, Outcome::Downloaded},
        {"HRVABSEU12 cuts a decimal 20 but not a decimal 74, the byte 0x4A", "HRVABSEU12",
         Texts({{PartOf(xx)}, PidTyped(Message(Grp(1, xx), 0x2E, "20", {"01", "02"}), 'D'),
                PidTyped(Message(Grp(2, xx), 0x3B, "74", {"01", "02", "03", "04", "05"}), 'E')}),
         std::nullopt, Outcome::Downloaded},
        {"a hexadecimal text that leaves more for its last byte than it holds", xx,
         {PartOf(xx), RecordLine(Grp(1, xx), 0x2E, 1, 8, 'H', "60"), RecordLine(Grp(1, xx), 0x2E, 9, 24, 'H', "00100")},
         std::nullopt, Outcome::RefusedData},
        {"HRVABSEU12 refuses what its cut would drop", "HRVABSEU12",
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "4A", {"01", "02", "03", "04"})}), std::nullopt,
         Outcome::RefusedDownload},
        {"HRVABSEU12 cuts a whole message of 4A, then sends the next group", "HRVABSEU12",
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x3B, "4A", {"01", "02", "03", "04", "C"}),
                Message(Grp(2, xx), 0x2E, "20", {"05", "06", "07", "08", "09"}), Message(Grp(3, xx), 0x2E, "61", {"0A"})}),
         std::nullopt, Outcome::Downloaded},
        // checksum places behind the cut go out nowhere; one inside the short message would go out
        // as a zero
        {"HRVABSEU12 cuts checksum places off a whole message of 20", "HRVABSEU12",
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "20", {"01", "02", "C", "C", "03"}),
                Message(Grp(2, xx), 0x3B, "4A", {"04", "05", "06", "C", "C"})}),
         std::nullopt, Outcome::Downloaded},
        {"HRVABSEU12 refuses a checksum place inside its short message", "HRVABSEU12",
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "4A", {"01", "C", "02", "03", "04"})}), std::nullopt,
         Outcome::RefusedDownload},
        {"the test download of HRVABSEU12 cuts a whole message of 20", "HRVABSEU12",
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "20", {"01", "02", "03", "04", "05"})}), 0x3C,
         Outcome::Downloaded},
        {"a download group padded past its last message", xx,
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x34, "50", {"02", "00", "00", "C", "C", "01", "02", "03", "04", "05",
                                                              "06", "07"})}),
         std::nullopt, Outcome::RefusedDownload},
        {"a download group of two messages padded with other bytes, test download", xx,
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x34, "50", {"07", "00", "00", "C", "C", "01", "02", "03", "04", "05",
                                                              "06", "07", "00", "12"})}),
         0x21, Outcome::Downloaded},
        {"a 10-bit D value that needs a third digit", xx,
         {PartOf(xx), RecordLine(Grp(1, xx), 0x2E, 1, 8, 'H', "60"), RecordLine(Grp(1, xx), 0x2E, 9, 18, 'D', "256")},
         std::nullopt, Outcome::RefusedData},
        {"a 7-bit D value of two digits is its byte", xx,
         {PartOf(xx), RecordLine(Grp(1, xx), 0x2E, 1, 8, 'H', "60"), RecordLine(Grp(1, xx), 0x2E, 9, 15, 'D', "100")},
         std::nullopt, Outcome::Downloaded},
        {"a download group without data at the end", xx,
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01"}), Download34(Grp(2, xx), "50", {})}), std::nullopt,
         Outcome::Downloaded},
        {"a download group announcing more data than it has", xx,
         Texts({{PartOf(xx)}, [&] {
                    // A download group of one data byte, whose count line is then rewritten.
                    std::vector<std::string> group = Download34(Grp(1, xx), "50", {"01"});
                    // Index 1 is the count line, bits 9 to 16: it now announces FF (255) data
                    // bytes where one follows.
                    group[1] = RecordLine(Grp(1, xx), 0x34, 9, 16, 'H', "FF");
                    return group;
                }()}),
         std::nullopt, Outcome::RefusedDownload},
        {"HRVABSCI12 with an identifier of bit 7 set", "HRVABSCI12",
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x3B, "92", {"01", "02", "03", "04", "C"})}), std::nullopt,
         Outcome::Downloaded},
        {"a block without records of the part number, then one with", xx,
         Texts({{PartOf(xx), "0004471199" + std::string("2E000001008H60"), "", PartOf(xx)},
                Message(Grp(1, xx), 0x2E, "60", {"01"})}),
         std::nullopt, Outcome::Downloaded},
        {"two blocks of the part number with no line between", xx,
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01"}), {PartOf(xx)}, Message(Grp(2, xx), 0x2E, "61", {"01"})}),
         std::nullopt, Outcome::Downloaded},
        // another ECU's part number that ends as ours, and its records, which end so too
        {"another ECU's block right behind ours, its part number ending as ours", xx,
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01"}), {"0004471402"},
                Message("0004471502", 0x2E, "61", {"02"}), Download34("0004471602", "70", {"03"})}),
         std::nullopt, Outcome::Downloaded},
        {"another ECU's block right before ours, its part number ending as ours", xx,
         Texts({{"0004471402"}, Message("0004471502", 0x2E, "61", {"02"}), {PartOf(xx)},
                Message(Grp(1, xx), 0x2E, "60", {"01"}), {"0004451402"}, Message("0004471702", 0x3B, "62", {"04"})}),
         std::nullopt, Outcome::Downloaded},
        {"our part number behind another ECU's block, then our second block", "HRVDM01",
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01"}), {"0004471402"},
                Message("0004471502", 0x2E, "50", {"02"}), {PartOf(xx)}, Download34(Grp(2, xx), "50", {"05", "06"})}),
         0x44, Outcome::Downloaded},
        // a record's line cut short at any length between a GRP and a whole record
        {"a record line of 21 characters inside our block", xx,
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01"}), {RecordLine(Grp(2, xx), 0x2E, 1, 8, 'H', "61").substr(0, 21)},
                Message(Grp(3, xx), 0x2E, "62", {"01"})}),
         std::nullopt, Outcome::RefusedData},
        {"a record line of 11 characters as our block's last line", xx,
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01"}), {Grp(1, xx) + "2"}}), std::nullopt,
         Outcome::RefusedData},
        {"a record line of 16 characters opening our block", xx,
         Texts({{PartOf(xx)}, {RecordLine(Grp(1, xx), 0x2E, 1, 8, 'H', "60").substr(0, 16)},
                Message(Grp(2, xx), 0x2E, "61", {"01"})}),
         std::nullopt, Outcome::RefusedData},
        {"a line of a GRP's length ending as ours inside our block", xx,
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01"}), {Grp(9, xx)}, Message(Grp(2, xx), 0x2E, "61", {"01"})}),
         std::nullopt, Outcome::Downloaded},
        {"a record line of 22 characters, a checksum place", xx,
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01", "02", "03", "04", "C"})}), std::nullopt,
         Outcome::Downloaded},
        {"another ECU's part number that is a line too short for a record, inside our block", xx,
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01"}), {"A00044714020000002"},
                Message(Grp(2, xx), 0x2E, "61", {"01"})}),
         std::nullopt, Outcome::Downloaded},
        // a blank that cuts a line short of what stands behind it: before column 22 (the text's
        // leading blank) or inside a record's columns
        {"a record line with a blank before column 22 inside our block", xx,
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01"}), {" " + RecordLine(Grp(2, xx), 0x2E, 1, 8, 'H', "61")},
                Message(Grp(3, xx), 0x2E, "62", {"01"})}),
         std::nullopt, Outcome::RefusedData},
        {"the same line opening our block", xx,
         Texts({{PartOf(xx), " " + RecordLine(Grp(1, xx), 0x2E, 1, 8, 'H', "60")}, Message(Grp(2, xx), 0x2E, "61", {"01"})}),
         0x12, Outcome::RefusedData},
        {"the same line as our block's last, another ECU's block behind", xx,
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01"}), {" " + RecordLine(Grp(2, xx), 0x2E, 1, 8, 'H', "61")},
                {"0004471402"}, Message("0004471502", 0x2E, "63", {"02"})}),
         std::nullopt, Outcome::RefusedData},
        {"a record line cut in its GRP inside our block", xx,
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01"}),
                {Blanked(RecordLine(Grp(1, xx), 0x2E, 17, 24, 'H', "02"), 5)}, Message(Grp(3, xx), 0x2E, "62", {"01"})}),
         std::nullopt, Outcome::RefusedData},
        {"a record line cut behind its GRP as our block's last line", xx,
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01", "02"}),
                {Blanked(RecordLine(Grp(1, xx), 0x2E, 25, 32, 'H', "03"), 10)}}),
         std::nullopt, Outcome::RefusedData},
        {"our part number with a blank before column 22, our other block behind", xx,
         Texts({{" " + PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01"}), {"", PartOf(xx)},
                Message(Grp(2, xx), 0x2E, "61", {"01"})}),
         std::nullopt, Outcome::RefusedData},
        {"another ECU's block with blanks before column 22, ours behind", xx,
         Texts({{" 0004471402", " " + RecordLine("0004471502", 0x2E, 1, 8, 'H', "61")}, {"", PartOf(xx)},
                Message(Grp(1, xx), 0x2E, "60", {"01"})}),
         std::nullopt, Outcome::Downloaded},
        {"our part number and a record with more behind a blank, an empty line ending the block", xx,
         Texts({{PartOf(xx) + " Tuer links"}, Message(Grp(1, xx), 0x2E, "60", {"01"}),
                {RecordLine(Grp(1, xx), 0x2E, 17, 24, 'H', "02") + " alt: 03", " ", PartOf(xx)},
                Message(Grp(2, xx), 0x2E, "61", {"01"})}),
         std::nullopt, Outcome::Downloaded},
        // transfer data: a download group's data lines in the mode 36, alone or with 34
        {"a download group whose data lines carry 36", xx,
         Texts({{PartOf(xx)}, WithDataMode(Download34(Grp(1, xx), "50", {"01", "02", "03", "04", "05", "06", "07"}), 0x36)}),
         std::nullopt, Outcome::Downloaded},
        {"the same, test download", "HRVDM01",
         Texts({{PartOf(xx)}, WithDataMode(Download34(Grp(1, xx), "50", {"01", "02", "03", "04", "05", "06", "07"}), 0x36)}),
         0x2C, Outcome::Downloaded},
        {"a data line of 37 inside a download group", xx,
         Texts({{PartOf(xx)}, WithDataMode(Download34(Grp(1, xx), "50", {"01", "02"}), 0x37)}), std::nullopt,
         Outcome::RefusedDownload},
        {"a download group opened by 36", xx,
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x36, "50", {"02", "00", "00", "C", "C", "01", "02"})}), std::nullopt,
         Outcome::RefusedDownload},
    };
    // Each case runs with the default services: an empty .mod section, so every pass opens with
    // the pre-service.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Judge checks the messages, services and kept bytes against the model; this line checks
        // that the model's own end matches the case's.
        EXPECT_EQ(static_cast<int>(Judge({c.variant, c.what, c.texts}, c.test)), static_cast<int>(c.outcome)) << Dump();
    }
}

// The ignition after the download of every variant, as the job's ignition cycle polls it: the
// one that closes its connection after every pass leaves neither a channel nor the runtime, and
// its ignition is read from the interface all the same, with no channel to the ECU, which the
// job's end takes down again.
TEST_F(TavloModelEdges, TheIgnitionIsReadAfterTheDownloadOfEveryVariant) {
    // An interface card whose ignition reads on, off, off, on in turn; RunJob writes it over the
    // workshop's driver file.
    m_driver = R"({ "interface": { "driverCodes": [4], "cards": [ {"id": 9, "ignition": ["on", "off", "off", "on"]} ] } })";
    // The lowercase spelling is expected to behave as HRVABSEU12, closing its connection after
    // every pass.
    for (const std::string variant : {"HRVABSEU12", "hrvabseu12", "HRVABSCI12", "HRVKWS21", "HRVXX01", "HRVDM01"}) {
        SCOPED_TRACE(variant);
        // Only the two spellings of HRVABSEU12 are expected to close their connection per pass.
        const bool closes = variant == "HRVABSEU12" || variant == "hrvabseu12";
        // A download group and a message in other groups: at least two passes, so a variant that
        // closes per pass closes at least twice.
        const std::vector<std::string> texts = Texts({{PartOf(variant)}, Download34(Grp(1, variant), "50", {"01", "02"}),
                                                      Message(Grp(2, variant), 0x2E, "60", {"03"})});
        ASSERT_EQ(static_cast<int>(RunJob({variant, "ignition", texts}, std::nullopt)),
                  static_cast<int>(legacymodel::Outcome::Downloaded))
            << Dump();
        // Two or more closed channels exactly for the variants that close per pass; the others
        // close fewer than two.
        EXPECT_EQ(dorvex::sim::CallCount("CMCloseChannel") >= 2, closes) << "a connection of its own for every pass";
        // Taken after the download, so the ignition reads below are checked to open no channel to
        // the ECU.
        const unsigned opened = dorvex::sim::CallCount("CMOpenChannel");
        std::vector<bool> on;
        // Four reads in a row follow the card's sequence; 0 reads as on.
        for (int k = 0; k < 4; ++k) on.push_back(CheckIgnition(handle, &m_channel) == 0);
        EXPECT_EQ(on, (std::vector<bool>{true, false, false, true})) << Dump();
        EXPECT_EQ(dorvex::sim::CallCount("CMOpenChannel"), opened) << "no channel to the ECU";
        // Logged only by the variants that closed their connection, where the ignition is read at
        // the interface.
        EXPECT_EQ(Logged(L"Der Download hat seine Verbindung zum Steuergerät geschlossen: die Zündung wird an der "
                         L"Schnittstelle gelesen."),
                  closes);
        // Counted before the job's close, so the difference proves the close stopped the runtime
        // once.
        const unsigned stopped = dorvex::sim::CallCount("DorvexDestruct");
        int channel = m_channel;
        // A copy of the channel, since the call is handed its address.
        EXPECT_TRUE(CloseChannel(handle, &channel));
        // Exactly one more stop of the runtime, at the close and not before.
        EXPECT_EQ(dorvex::sim::CallCount("DorvexDestruct"), stopped + 1) << "the runtime is stopped at the job's end";
    }
}

// Where the interface cannot be reached again after such a download, the ignition reads as off
// (the job's wait then gives up) and the log tells it once, however often the job asks.
TEST_F(TavloModelEdges, AnInterfaceThatCannotBeReachedAgainReadsAsOffAndIsToldOnce) {
    // The variant whose download closes its connection, so the ignition has to reach the interface
    // anew.
    const std::string variant = "HRVABSEU12";
    const std::vector<std::string> texts = Texts({{PartOf(variant)}, Download34(Grp(1, variant), "50", {"01", "02"}),
                                                  Message(Grp(2, variant), 0x2E, "60", {"03"})});
    ASSERT_EQ(static_cast<int>(RunJob({variant, "interface gone", texts}, std::nullopt)),
              static_cast<int>(legacymodel::Outcome::Downloaded))
        << Dump();
    // From now on, constructing the interface's connection fails with error 1012 and that text.
    dorvex::sim::InjectFault({.function = "DorvexComConstruct", .kind = dorvex::sim::FaultKind::GlobalError, .number = 1012,
                              .text = "the interface does not answer"});
    // Counted after the download, so only the constructions the ignition reads try are counted
    // below.
    const unsigned constructs = dorvex::sim::CallCount("DorvexComConstruct");
    // Five reads, each nonzero, that is off.
    for (int k = 0; k < 5; ++k) EXPECT_NE(CheckIgnition(handle, &m_channel), 0);
    // Only the first read tries the interface; the four after it do not try again.
    EXPECT_EQ(dorvex::sim::CallCount("DorvexComConstruct"), constructs + 1);
    const auto lines = Lines();
    // Lbl pads the label to 37 characters and adds ": ", the layout of the library's log labels;
    // the runtime's text follows it exactly once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), Lbl(L"RUNTIME ERROR") + L"the interface does not answer"), 1) << Dump();
    // The note that the ignition is read at the interface is logged once, not once per read.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         L"Der Download hat seine Verbindung zum Steuergerät geschlossen: die Zündung wird an der "
                         L"Schnittstelle gelesen."),
              1);
}

// The services that open the passes: the .mod entries of the keys the passes look up, the
// pre-service where there is none, the initialisation job with or without ":"; entries no pass
// looks up are never read, whatever their length.
TEST_F(TavloModelEdges, TheServicesOfThePassesAreTheOnesTheJobReads) {
    using legacymodel::Outcome;
    // Judged on HRVXX01 throughout, except for the SKRABS case.
    const std::string xx = "HRVXX01";
    // 90 characters, longer than the 79 the library reads of a .mod entry.
    const std::string note(90, 'n');
    // groups of PID 50 (key 50), 0A (key A) and 61 (key 61)
    const std::vector<std::string> texts = Texts({{PartOf(xx)}, Download34(Grp(1, xx), "50", {"01", "02"}),
                                                  Message(Grp(2, xx), 0x2E, "0A", {"03"}),
                                                  Message(Grp(3, xx), 0x3B, "61", {"04", "05"})});
    // The services come as {.mod entries, pre-service, initialisation job}; an empty .mod leaves
    // every pass to the pre-service.
    struct Case {
        std::string what, variant;
        legacymodel::Services services;
        std::optional<std::uint8_t> test;
        Outcome outcome;
    } cases[] = {
        {"long entries under keys no pass looks up", xx,
         {{{"99", note}, {"0A", note}, {"Hinweis", note}, {"50", "FN_Unlock"}, {"A", kLongestModService}}, "FN_Open", ""},
         std::nullopt, Outcome::Downloaded},
        {"an entry one longer than the library reads, under a key a pass looks up", xx,
         {{{"61", kLongestModService + "X"}}, "FN_Open", ""}, std::nullopt, Outcome::RefusedDownload},
        {"the same entry, test download", xx, {{{"A", kLongestModService + "X"}}, "FN_Open", ""}, 0x31,
         Outcome::RefusedDownload},
        {"a pre-service as long as the library reads it", xx, {{{"50", "FN_Unlock"}}, kLongestPreService, ""},
         std::nullopt, Outcome::Downloaded},
        {"a pre-service one longer, run by the groups without an entry", xx,
         {{{"50", "FN_Unlock"}}, kLongestPreService + "Q", ""}, std::nullopt, Outcome::RefusedDownload},
        {"a pre-service one longer that no group runs", xx,
         {{{"50", "FN_Unlock"}, {"A", "FN_Unlock"}, {"61", "FN_Open"}}, kLongestPreService + "Q", ""}, std::nullopt,
         Outcome::Downloaded},
        {"an initialisation job without \":\"", xx, {{}, "FN_Open", "FN_Open"}, std::nullopt, Outcome::Downloaded},
        {"an initialisation job without \":\" whose service takes a text", xx, {{}, "FN_Open", "FN_Init"}, 0x12,
         Outcome::Downloaded},
        {"an initialisation job with its text", xx, {{}, "FN_Open", "FN_Init:abc"}, std::nullopt, Outcome::Downloaded},
        {"an initialisation job with an empty text", xx, {{}, "FN_Open", "FN_Init:"}, std::nullopt, Outcome::Downloaded},
        {"an initialisation job whose text holds \":\"", xx, {{}, "FN_Open", "FN_Init:a:b"}, std::nullopt,
         Outcome::Downloaded},
        {"an initialisation job that names no service", xx, {{}, "FN_Open", ":abc"}, std::nullopt,
         Outcome::RefusedDownload},
        {"the same, test download", xx, {{}, "FN_Open", ":"}, 0x21, Outcome::RefusedDownload},
        {"SKRABS runs the initialisation job without \":\" first", "SKRABS", {{{"50", "FN_Unlock"}}, "FN_Open", "FN_Plain"},
         std::nullopt, Outcome::Downloaded},
    };
    // The same texts for every case, so only the services decide the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Judge gets the case's services, so the model lays out the same entries, pre-service and
        // initialisation job the job is given.
        EXPECT_EQ(static_cast<int>(Judge({c.variant, c.what, texts}, c.test, c.services)), static_cast<int>(c.outcome))
            << Dump();
    }
}

// Downloads whose bytes are known and must stay as they are: the demo's source file and the
// orders and forms of the variants, each sent exactly so.
class TavloKnownDownloads : public TavloModel {};

TEST_F(TavloKnownDownloads, SendTheirBytesAsBefore) {
    // gathered is HRVKWS21's own group, whose parts the cases move or keep in place.
    const std::string kws = "HRVKWS21", xx = "HRVXX01", gathered = "0004471230";
    // The expected second message shows the typed fields: 12 34 for the 16-bit D 4660 (0x1234), C8
    // for the E 200, AA for the B bits 101 then 01010, and EF BE for the I BEEF, low byte first.
    const std::vector<std::string> demo = {
        PartOf(xx),
        RecordLine(Grp(1, xx), 0x34, 1, 8, 'H', "50"),   RecordLine(Grp(1, xx), 0x34, 9, 16, 'H', "06"),
        RecordLine(Grp(1, xx), 0x34, 17, 24, 'H', "01"), RecordLine(Grp(1, xx), 0x34, 25, 32, 'H', "00"),
        RecordLine(Grp(1, xx), 0x34, 33, 40, 'C', ""),   RecordLine(Grp(1, xx), 0x34, 41, 48, 'C', ""),
        RecordLine(Grp(1, xx), 0x34, 49, 64, 'D', "4660"), RecordLine(Grp(1, xx), 0x34, 65, 72, 'E', "200"),
        RecordLine(Grp(1, xx), 0x34, 73, 75, 'B', "101"), RecordLine(Grp(1, xx), 0x34, 76, 80, 'B', "01010"),
        RecordLine(Grp(1, xx), 0x34, 81, 96, 'I', "BEEF"),
        RecordLine(Grp(2, xx), 0x2E, 1, 8, 'H', "60"),   RecordLine(Grp(2, xx), 0x2E, 9, 16, 'H', "01"),
        RecordLine(Grp(2, xx), 0x2E, 17, 24, 'H', "02"), RecordLine(Grp(2, xx), 0x2E, 25, 32, 'H', "03"),
        RecordLine(Grp(2, xx), 0x2E, 33, 40, 'H', "04"), RecordLine(Grp(2, xx), 0x2E, 41, 48, 'C', ""),
    };
    // Each case gives the exact requests, in order and as HexText writes them, that its job must
    // send.
    struct Case {
        std::string what, variant;
        std::vector<std::string> texts;
        std::optional<std::uint8_t> test;
        std::vector<std::string> sent;
    } cases[] = {
        {"the demo's source file", "HRVDM01", demo, std::nullopt,
         {"34 50 06 01 00 66 03 ", "34 12 34 C8 AA EF BE ", "37 FF FF FF FF FF FF ", "2E 60 01 02 03 04 0B "}},
        {"the demo's source file, test download", "HRVDM01", demo, 0x11,
         {"34 50 06 01 00 66 03 ", "34 12 34 C8 AA EF BE ", "37 FF FF FF FF FF FF ", "2E 60 11 11 11 11 11 "}},
        {"HRVDM01 begins with its records of PID 50", "HRVDM01",
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "10", {"01"}), Message(Grp(2, xx), 0x2E, "50", {"02"}),
                Message(Grp(3, xx), 0x2E, "60", {"03"})}),
         std::nullopt, {"2E 50 02 FF FF FF FF ", "2E 60 03 FF FF FF FF ", "2E 10 01 FF FF FF FF "}},
        {"HRVKWS21 sends the parts of 0004471230 last, each in a message of its own", kws,
         Texts({{PartOf(kws)}, Message(Grp(1, kws), 0x2E, "10", {"01"}), Message(gathered, 0x2E, "11", {"02"}),
                Message(Grp(2, kws), 0x3B, "12", {"03"}), Message(gathered, 0x2E, "04", {"05"})}),
         std::nullopt,
         {"2E 10 01 FF FF FF FF ", "3B 12 03 FF FF FF FF ", "2E 11 02 FF FF FF FF ", "2E 04 05 FF FF FF FF "}},
        {"HRVKWS21 sends two parts of four records between other groups apart", kws,
         Texts({{PartOf(kws)}, Message(Grp(1, kws), 0x2E, "10", {"01"}), Message(gathered, 0x2E, "70", {"A1", "A2", "A3"}),
                Message(Grp(2, kws), 0x3B, "12", {"03"}), Message(gathered, 0x3B, "71", {"B1", "B2", "B3"}),
                Message(Grp(3, kws), 0x2E, "13", {"04", "05"})}),
         std::nullopt,
         {"2E 10 01 FF FF FF FF ", "3B 12 03 FF FF FF FF ", "2E 13 04 05 FF FF FF ", "2E 70 A1 A2 A3 FF FF ",
          "3B 71 B1 B2 B3 FF FF "}},
        {"HRVKWS21 sends two parts of six records as two messages, as ever", kws,
         Texts({{PartOf(kws)}, Message(gathered, 0x2E, "70", {"01", "02", "03", "04", "05"}),
                Message(Grp(2, kws), 0x3B, "12", {"04"}), Message(gathered, 0x2E, "71", {"06", "07", "08", "09", "0A"})}),
         std::nullopt, {"3B 12 04 FF FF FF FF ", "2E 70 01 02 03 04 05 ", "2E 71 06 07 08 09 0A "}},
        {"HRVKWS21 sends a download group and a message of 0004471230 last, each its own pass", kws,
         Texts({{PartOf(kws)}, Download34(gathered, "70", {"01", "02"}), Message(Grp(2, kws), 0x3B, "12", {"04"}),
                Message(gathered, 0x2E, "71", {"03", "04"})}),
         std::nullopt,
         {"3B 12 04 FF FF FF FF ", "34 70 02 00 00 04 00 ", "34 01 02 FF FF FF FF ", "37 FF FF FF FF FF FF ",
          "2E 71 03 04 FF FF FF "}},
        {"the test download of HRVKWS21 sends the same messages where the parts stand", kws,
         Texts({{PartOf(kws)}, Message(Grp(1, kws), 0x2E, "10", {"01"}), Message(gathered, 0x2E, "70", {"A1", "A2", "A3"}),
                Message(Grp(2, kws), 0x3B, "12", {"03"}), Message(gathered, 0x3B, "71", {"B1", "B2", "B3"})}),
         0x5A,
         {"2E 10 5A 5A 5A 5A 5A ", "2E 70 5A 5A 5A 5A 5A ", "3B 12 5A 5A 5A 5A 5A ", "3B 71 5A 5A 5A 5A 5A "}},
        {"hexadecimal texts shorter than their fields, cut two digits at a time from the left", xx,
         {PartOf(xx), RecordLine(Grp(1, xx), 0x2E, 1, 8, 'H', "61"), RecordLine(Grp(1, xx), 0x2E, 9, 24, 'H', "FF"),
          RecordLine(Grp(1, xx), 0x2E, 25, 40, 'H', "ABC"),
          RecordLine(Grp(2, xx), 0x3B, 1, 8, 'H', "62"), RecordLine(Grp(2, xx), 0x3B, 9, 20, 'H', "1"),
          RecordLine(Grp(2, xx), 0x3B, 21, 44, 'H', "a"),
          RecordLine(Grp(3, xx), 0x2E, 1, 8, 'H', "63"), RecordLine(Grp(3, xx), 0x2E, 9, 28, 'H', "1234"),
          RecordLine(Grp(3, xx), 0x2E, 29, 40, 'H', "0ABC"),
          RecordLine(Grp(4, xx), 0x2E, 1, 8, 'H', "64"), RecordLine(Grp(4, xx), 0x2E, 9, 32, 'H', "000000F"),
          RecordLine(Grp(4, xx), 0x2E, 33, 40, 'H', "00FF"),
          RecordLine(Grp(5, xx), 0x3B, 1, 8, 'H', "65"), RecordLine(Grp(5, xx), 0x3B, 9, 24, 'D', "255"),
          RecordLine(Grp(5, xx), 0x3B, 25, 40, 'H', "FF")},
         std::nullopt,
         {"2E 61 FF 00 AB 0C FF ", "3B 62 01 00 0A 00 00 ", "2E 63 12 34 00 0A BC ", "2E 64 00 00 0F FF FF ",
          "3B 65 00 FF FF 00 FF "}},
        {"hexadecimal texts longer than their fields' bits whose cut keeps every digit", xx,
         {PartOf(xx), RecordLine(Grp(1, xx), 0x2E, 1, 8, 'H', "61"), RecordLine(Grp(1, xx), 0x2E, 9, 20, 'H', "ABCD"),
          RecordLine(Grp(1, xx), 0x2E, 21, 24, 'H', "FF"), RecordLine(Grp(1, xx), 0x2E, 25, 36, 'H', "ab00f"),
          RecordLine(Grp(2, xx), 0x3B, 1, 8, 'H', "62"), RecordLine(Grp(2, xx), 0x3B, 9, 17, 'H', "FFFF"),
          RecordLine(Grp(2, xx), 0x3B, 18, 18, 'H', "1F"),
          RecordLine(Grp(3, xx), 0x2E, 1, 8, 'H', "63"), RecordLine(Grp(3, xx), 0x2E, 9, 40, 'H', "1234560000C"),
          RecordLine(Grp(3, xx), 0x2E, 41, 41, 'H', "07")},
         std::nullopt, {"2E 61 AB CD FF AB 0F ", "3B 62 FF FF 1F FF FF ", "2E 63 12 34 56 0C 07 "}},
        {"HRVDM01 begins with a decimal 50, the byte 0x32", "HRVDM01",
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01"}), PidTyped(Message(Grp(2, xx), 0x2E, "50", {"02"}), 'D'),
                Message(Grp(3, xx), 0x3B, "50", {"03"})}),
         std::nullopt, {"2E 32 02 FF FF FF FF ", "3B 50 03 FF FF FF FF ", "2E 60 01 FF FF FF FF "}},
        {"HRVABSEU12 cuts the message of a decimal 20, the byte 0x14", "HRVABSEU12",
         Texts({{PartOf(xx)}, PidTyped(Message(Grp(1, xx), 0x2E, "20", {"01", "02"}), 'D')}), std::nullopt,
         {"2E 14 01 02 "}},
        // a 26-bit D has six digits, one for every whole four bits: its last byte gets none
        {"D and H fields of 25 to 28 and 17 to 20 bits, two digits to a byte from the left", xx,
         {PartOf(xx), RecordLine(Grp(1, xx), 0x2E, 1, 8, 'H', "61"), RecordLine(Grp(1, xx), 0x2E, 9, 36, 'D', "180150001"),
          RecordLine(Grp(2, xx), 0x3B, 1, 8, 'H', "62"), RecordLine(Grp(2, xx), 0x3B, 9, 34, 'D', "11259375"),
          RecordLine(Grp(3, xx), 0x2E, 1, 8, 'H', "63"), RecordLine(Grp(3, xx), 0x2E, 9, 28, 'H', "ABCDE"),
          RecordLine(Grp(3, xx), 0x2E, 29, 40, 'D', "4095")},
         std::nullopt, {"2E 61 AB CD EF 01 FF ", "3B 62 AB CD EF 00 FF ", "2E 63 AB CD 0E FF 0F "}},
        {"a decimal PID of 10 bits is the first of its two bytes", xx,
         {PartOf(xx), RecordLine(Grp(1, xx), 0x2E, 1, 10, 'D', "5"), RecordLine(Grp(1, xx), 0x2E, 11, 18, 'H', "01"),
          RecordLine(Grp(2, xx), 0x3B, 1, 8, 'H', "61"), RecordLine(Grp(2, xx), 0x3B, 9, 22, 'D', "291"),
          RecordLine(Grp(2, xx), 0x3B, 23, 31, 'D', "200")},
         std::nullopt, {"2E 05 00 01 FF FF FF ", "3B 61 12 03 C8 00 FF "}},
        {"a download group padded behind its count", xx,
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x34, "71", {"03", "01", "00", "C", "C", "A1", "A2", "A3", "FF", "FF",
                                                              "FF"})}),
         std::nullopt, {"34 71 03 01 00 E7 01 ", "34 A1 A2 A3 FF FF FF ", "37 FF FF FF FF FF FF "}},
        {"HRVABSEU12 cuts a whole message of 20", "HRVABSEU12",
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "20", {"A1", "A2", "FF", "FF", "FF"})}), std::nullopt,
         {"2E 20 A1 A2 "}},
        {"a download group of three bytes", xx, Texts({{PartOf(xx)}, Download34(Grp(1, xx), "50", {"01", "02", "03"})}),
         std::nullopt, {"34 50 03 00 00 07 00 ", "34 01 02 03 FF FF FF ", "37 FF FF FF FF FF FF "}},
        {"a download group, test download", xx,
         Texts({{PartOf(xx)}, Download34(Grp(1, xx), "50", {"01", "02", "03", "04", "05", "06", "07"})}), 0x10,
         {"34 50 07 00 00 71 00 ", "34 10 10 10 10 10 10 ", "34 10 FF FF FF FF FF ", "37 FF FF FF FF FF FF "}},
        {"HRVABSCI12 begins with 29", "HRVABSCI12", Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x3B, "12", {"01"})}),
         std::nullopt, {"29 92 01 FF FF FF FF "}},
        {"HRVABSEU12 cuts 20 and 4A", "HRVABSEU12",
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "20", {"01", "02"}), Message(Grp(2, xx), 0x3B, "4A", {"01", "02", "03"})}),
         std::nullopt, {"2E 20 01 02 ", "3B 4A 01 02 03 "}},
        {"a message ending with its checksum", xx,
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01", "02", "03", "04", "C"})}), std::nullopt,
         {"2E 60 01 02 03 04 0B "}},
        {"a download group of transfer-data lines", xx,
         Texts({{PartOf(xx)}, WithDataMode(Download34(Grp(1, xx), "50", {"01", "02", "03", "04", "05", "06", "07"}), 0x36)}),
         std::nullopt, {"34 50 07 00 00 1D 00 ", "36 01 02 03 04 05 06 ", "36 07 FF FF FF FF FF ", "37 FF FF FF FF FF FF "}},
        {"a download group of request and transfer-data lines, each message in its first line's mode", xx,
         Texts({{PartOf(xx)}, [&] {
                    std::vector<std::string> group = Download34(Grp(1, xx), "50", {"01", "02", "03", "04", "05", "06", "07"});
                    group[7].replace(10, 2, "36");   // the second data line: no message begins there
                    group[12].replace(10, 2, "36");  // the seventh: it begins the second message
                    return group;
                }()}),
         std::nullopt, {"34 50 07 00 00 1D 00 ", "34 01 02 03 04 05 06 ", "36 07 FF FF FF FF FF ", "37 FF FF FF FF FF FF "}},
        {"SKRABS, test download", "SKRABS",
         Texts({{PartOf(xx)}, Message(Grp(1, xx), 0x2E, "60", {"01", "02", "03", "04", "C"}),
                Message(Grp(2, xx), 0x3B, "61", {"01"})}),
         0x22, {"2E 60 22 22 22 22 22 ", "3B 61 22 22 22 22 22 "}},
    };
    // Every known case must download; here only its bytes are checked, not the model.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // RunJob with the default services, as in the edge cases: no .mod entries, FN_Open as
        // pre-service, no initialisation job.
        EXPECT_EQ(static_cast<int>(RunJob({c.variant, c.what, c.texts}, c.test)),
                  static_cast<int>(legacymodel::Outcome::Downloaded)) << Dump();
        std::vector<std::string> received;
        // Only parameter messages, in the order the ECU received them, so reads, sessions and
        // resets do not enter the comparison.
        for (const auto& request : dorvex::sim::Received(c.variant)) {
            if (IsParameterMessage(request)) received.push_back(HexText(request));
        }
        // A changed byte, a changed order or one message more or fewer fails the case.
        EXPECT_EQ(received, c.sent);
    }
}
