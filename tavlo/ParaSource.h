#pragma once
// The parameter source file of a legacy job: found by the vehicle's FIN, checked by its
// header (name and byte sum), its lines of the FIN descrambled into the communication
// object's source lines, and deleted once lines of the FIN were taken from it.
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

    // True when a line or a file name belongs to the FIN: a whole FIN (17 characters) at its start.
    static bool BelongsToVin(const CString& text, const CString& vin);

private:
    CString m_sMessage;
};
