#pragma once
// The job's log file as the program lends it to every library: the one writer of the log, which
// masks the job's secrets (afx/JobSecrets.h) in every line and raw write. A library drops a line that
// the file refuses and goes on; through this file the engine still learns of every refused
// write or flush, whoever wrote, so that the job changes nothing more on the ECU once its
// log has lost a line. Every write and flush also checks that the file is still the one at
// the log's path and no shorter than what was written into it: a log removed, replaced or cut
// has lost its lines as well.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "afx/JobSecretsLearnt.h"
#include "afx/StdioFile.h"
#include "afx/WrittenSpans.h"

class CCommonData;

class CJobLogFile : public CStdioFile {
public:
    explicit CJobLogFile(CCommonData& engine);

    void WriteString(LPCWSTR text) override;
    // Raw bytes are written in the form afx::RawBytesForm tells from them, and masked in it.
    void Write(const void* data, UINT count) override;
    void Flush() override;

    // Masks the whole file where it stands with the job's secrets as they stand now, so that a
    // secret learned after a line was written is masked in that line too: the file does it
    // itself each time the set grows, before the thread that learnt the secret goes on, and the
    // job asks for it before it copies its log and at its end. Only what this writer wrote is
    // masked, each run of its writes read in the form it was written, so no other byte changes;
    // the file keeps its length and its lines their places. `text` gets the file's text as it
    // then stands, read in those forms (afx::WrittenSpans::Text), the copy's source. False when
    // the file cannot be read; a change that cannot be written is a lost line, noted with the
    // engine.
    bool MaskWholeLog(std::wstring* text = nullptr);

protected:
    void Wrote(unsigned long long at, std::string_view bytes, std::size_t taken, WriteKind kind) override;

private:
    // Runs the write; a refusal is noted with the engine and goes on to the writer.
    template <typename Call>
    void Noted(const Call& call);
    // Masks the whole file again where the set grew since `grew` was read (m_setGrew).
    void MaskAgainIfGrownSince(unsigned grew);
    // A line written in pieces that a write ended: its place and its text as its writers handed
    // it over (UTF-16LE, before masking).
    struct EndedLine {
        bool ended = false;
        unsigned long long at = 0;
        std::string units;
    };
    // The wide write under way on a thread, as its writer handed it over, and the line in pieces
    // it ended: the file tells its writes' places (Wrote) under the lock every write takes, on
    // the writing thread, which masks that line once its write returns.
    struct WideWrite {
        const CJobLogFile* file = nullptr;
        std::wstring_view text;
        EndedLine* ended = nullptr;
    };
    static thread_local const WideWrite* t_wideWrite;
    // Follows the line the writes leave open through a write the file took (from Wrote): the
    // wide pieces of a line are kept until a write ends it, which `ended` then gets. `text` is the
    // write's wide text as handed over, or null where the write is no whole wide piece (raw
    // bytes, a write taken in part, a file opened anew or cut).
    void FollowLine(unsigned long long at, std::string_view put, const std::wstring_view* text, EndedLine* ended);
    // Masks a line written in pieces on disk where it stands, read whole with the set as it
    // stands: false (noted with the engine as a lost line) where the disk refused it.
    bool MaskEndedLine(const EndedLine& line);

    CCommonData& m_engine;
    // What this writer put where, in which form; kept under the lock every write takes.
    afx::WrittenSpans m_written;
    // One whole masking at a time: the thread that learnt a secret and the job's own.
    std::mutex m_masking;
    // The set the last whole masking worked with: every line written since was masked with it
    // or a later one, so while the set stays as it was, the file needs no second masking.
    std::optional<std::vector<std::wstring>> m_maskedWith;
    // A file opened anew (or cut) since the last whole masking: its lines may have been written
    // with another set than that one (a new job forgets the set and learns the same secrets
    // again), so the next whole masking runs, whether or not the set differs from that one.
    std::atomic<bool> m_startedAnew{false};
    // A write that joins a line an earlier write left open may complete a spelling that neither
    // held alone (the program writes "--- " and a text, a text and then its line end): its writer
    // masks the line read whole once it is ended (below), but one still open, or not all of wide
    // pieces, is read whole by the next whole masking alone, which then runs even with a set that
    // has not grown. Kept under the lock every write takes.
    bool m_lineOpen = false;
    std::atomic<bool> m_lineJoined{false};
    // The line open at the file's end as far as wide pieces wrote it: where it began, its text as
    // handed over (UTF-16LE, before masking) and how many writes it took. Once a write ends it,
    // that writer masks it on disk read whole before its write returns, so a spelling that only
    // the whole line holds stands in clear in no ended line, whenever the job is killed; it
    // reads that line alone, not the file. Kept under the lock every write takes.
    unsigned long long m_openLineAt = 0;
    std::string m_openLineUnits;
    unsigned m_openLinePieces = 0;
    // How often the set has grown, and whether a line masked with a set that has grown since was
    // written after the whole masking for that growth had run: it stands in clear in the file
    // until the next whole masking, which the writer then runs at once.
    std::atomic<unsigned> m_setGrew{0};
    std::atomic<bool> m_maskedWithOlderSet{false};
    // Made last and ended first: told while everything it masks with stands.
    afx::JobSecretsWatch m_secretsGrown;
};
