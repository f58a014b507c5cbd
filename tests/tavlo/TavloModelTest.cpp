// Generated parameter source files run through whole legacy jobs against the simulated older
// ECUs of every variant; the model of the download judges each: the ECU receives exactly the
// messages the model lays out and keeps what it says, or the job is refused, at the step the
// model names, with nothing sent.
#include <map>
#include <optional>
#include <set>

#include "LegacyDownloadModel.h"
#include "LegacySourceGenerator.h"
#include "TavloFixture.h"

namespace {

const std::string kFin = "XQW66660123456789";
// The part number the ECU reports: HRVKWS21's own group 0004471230 belongs to a part number
// that ends in 30.
std::string PartOf(const std::string& variant) {
    return variant == "HRVKWS21" ? "0004461430" : "0004461402";
}

bool IsParameterMessage(const std::vector<std::uint8_t>& request) {
    static const std::set<std::uint8_t> services = {0x34, 0x37, 0x2E, 0x3B, 0x29};
    return !request.empty() && services.count(request.front()) != 0;
}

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

class TavloModel : public TavloTest, public ::testing::WithParamInterface<int> {
protected:
    // One legacy job as the shell drives it, from the source file of the FIN on; the outcome
    // as the job's return code would tell it.
    // With a test value, the job's download is the test download.
    legacymodel::Outcome RunJob(const legacygen::Source& source, std::optional<std::uint8_t> test) {
        Restart();
        std::filesystem::remove_all(dir / "Data/Cbf");
        std::filesystem::remove_all(dir / "Para");
        std::string ecu = DownloadingEcuJson(source.variant);
        ecu.replace(ecu.find("0004461402"), 10, PartOf(source.variant));
        WriteWorkshop(1, ecu, source.variant);
        Open();
        std::vector<std::string> lines;
        for (const std::string& text : source.texts) lines.push_back(paramsource::DataLine(kFin, text));
        std::filesystem::create_directories(dir / "Para");
        WriteParamSource(dir / "Para", kFin + "_042.par", '3', lines);
        CString pattern((dir / "Para" / "*.par").wstring()), fin(win32::AnsiToWide(kFin));
        wchar_t diag[4], id[4], date[5];
        QZSachnummerlesen(handle, &m_channel, diag, id, date);
        FindData(handle, &pattern, &fin);
        if (PrepareData(handle) == 0) return legacymodel::Outcome::RefusedData;
        m_requestsBeforeDownload = dorvex::sim::Received(source.variant).size();
        CString init, pre(L"FN_Open"), post(L"FN_Post");
        const bool done = test ? DownloadTest(handle, &m_channel, &init, &pre, &post, *test, 0, 4, 500000)
                               : Download(handle, &m_channel, &init, &pre, &post, 0, 4, 500000);
        if (!done) return legacymodel::Outcome::RefusedDownload;
        if (source.variant.rfind("HRVDM", 0) == 0) {
            CString name(m_ecuName), reset(L"FN_Reset_81h");
            EcuReset(handle, &m_channel, L"11", L"81", &name, &reset, &init, &pre, &post);
        }
        return legacymodel::Outcome::Downloaded;
    }

    std::size_t m_requestsBeforeDownload = 0;

    // Runs every variant with every kind of source, each a few times with its own seed.
    void RunPart(int part, int parts, int rounds) {
        std::map<legacymodel::Outcome, int> outcomes;
        int index = 0;
        for (int round = 0; round < rounds; ++round) {
            for (const std::string& kind : legacygen::kKinds) {
                for (const std::string& variant : legacygen::kVariants) {
                    if (index++ % parts != part) continue;
                    legacygen::Generator generator(static_cast<std::uint32_t>(7919 * index + round), PartOf(variant));
                    const legacygen::Source source = generator.Make(variant, kind, index);
                    // every third job is a test download
                    std::optional<std::uint8_t> test;
                    if (index % 3 == 0) test = static_cast<std::uint8_t>(37 * index);
                    const legacymodel::Expected expected = legacymodel::Model(source.texts, PartOf(variant), variant, test);
                    std::string shown = variant + " / " + kind + (test ? " / test download" : "") + " (" + expected.why + "):\n";
                    for (const std::string& text : source.texts) shown += "  " + text + "\n";
                    SCOPED_TRACE(shown);

                    const legacymodel::Outcome outcome = RunJob(source, test);
                    ++outcomes[outcome];
                    EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(expected.outcome)) << Dump();
                    std::vector<std::string> received, laidOut;
                    for (const auto& request : dorvex::sim::Received(variant)) {
                        if (IsParameterMessage(request)) received.push_back(HexText(request));
                    }
                    for (const auto& message : expected.messages) laidOut.push_back(HexText(message));
                    EXPECT_EQ(received, laidOut);
                    if (outcome == legacymodel::Outcome::RefusedDownload) {
                        // a refused download sends nothing at all, not even the opening of its first pass
                        EXPECT_EQ(dorvex::sim::Received(variant).size(), m_requestsBeforeDownload);
                    }
                    EXPECT_EQ(dorvex::sim::ParameterBytes(variant), expected.kept);
                    // a source file serves the one download that succeeded; a test download leaves it
                    EXPECT_EQ(std::filesystem::exists(dir / "Para" / (kFin + "_042.par")),
                              outcome != legacymodel::Outcome::Downloaded || test.has_value());
                    if (HasFailure()) return;
                }
            }
        }
        // The sample reaches every end.
        EXPECT_GT(outcomes[legacymodel::Outcome::Downloaded], 0);
        EXPECT_GT(outcomes[legacymodel::Outcome::RefusedData], 0);
        EXPECT_GT(outcomes[legacymodel::Outcome::RefusedDownload], 0);
    }
};

TEST_P(TavloModel, GeneratedSourcesDownloadAsTheModelSays) {
    RunPart(GetParam(), 4, 5);
}

INSTANTIATE_TEST_SUITE_P(Part, TavloModel, ::testing::Range(0, 4));
