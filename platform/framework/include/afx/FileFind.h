#pragma once
// The framework's file search: a pattern whose last component may hold the
// wildcards * and ?, matched without regard to case. Matches come in a fixed order
// (by name, compared without regard to case), "." and ".." included for a folder.
#include <memory>

#include "afx/CString.h"

class CFileFind {
public:
    CFileFind();
    ~CFileFind();
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    // True when at least one entry matches; the first is taken by FindNextFile.
    BOOL FindFile(LPCWSTR pattern = L"*");
    // Moves to the next match; false when it was the last one (its data are still valid).
    BOOL FindNextFile();
    void Close();

    CString GetFilePath() const;   // folder of the pattern joined with the name
    CString GetFileName() const;
    CString GetFileTitle() const;  // the name without its extension
    CString GetRoot() const;       // folder of the pattern
    BOOL IsDirectory() const;
    BOOL IsDots() const;
    unsigned long long GetLength() const;

private:
    struct State;
    struct Match;
    // The match FindNextFile moved to; null before the first call or without a search.
    const Match* Current() const;

    std::unique_ptr<State> m_state;
};
