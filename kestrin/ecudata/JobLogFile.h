#pragma once
// The job's log file as the program lends it to every library: the one writer of the log, which
// masks the job's secrets (afx/JobSecrets.h) in every line and raw write. A library drops a line that
// the file refuses and goes on; through this file the engine still learns of every refused
// write or flush, whoever wrote, so that the job changes nothing more on the ECU once its
// log has lost a line. Every write and flush also checks that the file is still the one at
// the log's path and no shorter than what was written into it: a log removed, replaced or cut
// has lost its lines as well.
#include "afx/StdioFile.h"

class CCommonData;

class CJobLogFile : public CStdioFile {
public:
    explicit CJobLogFile(CCommonData& engine) : m_engine(engine) {}

    void WriteString(LPCWSTR text) override;
    void Write(const void* data, UINT count) override;
    void Flush() override;

private:
    // Runs the write; a refusal is noted with the engine and goes on to the writer.
    template <typename Call>
    void Noted(const Call& call);

    CCommonData& m_engine;
};
