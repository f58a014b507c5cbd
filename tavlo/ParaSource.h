#pragma once
// The parameter source file of a legacy job: found by the vehicle's FIN, checked by its
// header (name and byte sum), its lines of the FIN descrambled into the communication
// object's source lines, and deleted once the download of its lines succeeded: a download
// that failed leaves the file for the next try, whether it is a copy or the workshop's own.
#include <filesystem>
#include <string>

#include "afx/CString.h"

class CC25Com;

class CParaSource {
public:
    CParaSource() = default;
    virtual ~CParaSource() = default;
    CParaSource(const CParaSource&) = delete;
    CParaSource& operator=(const CParaSource&) = delete;

    bool FindSourceFile(CC25Com& com);
    int ReadSource(CC25Com& com);
    // The header of the file's bytes against the file's name.
    bool VerifyChecksum(CC25Com& com, const std::string& bytes, const CString& fileName);

    // True when a line belongs to the FIN: a whole FIN (17 characters) at its start.
    static bool BelongsToVin(const CString& text, const CString& vin);
    // The same for a file name, whose letters compare without case as every file name does.
    static bool NamedForVin(const CString& fileName, const CString& vin);

    // Deletes the file whose lines the last reading took, once they were downloaded: a source
    // file serves one download.
    void DeleteDownloadedSource();
    // A new job has read no file yet.
    void ForgetSource() { m_taken.clear(); }

private:
    CString m_sMessage;
    std::filesystem::path m_taken;   // the file whose lines were taken; empty: none
};
