#pragma once
// An answer of the back-end read once by an XML parser: its response's own status, the key,
// the values of the preparatory answers and the copy that the log may show all come from the
// same reading. Only the first response of the root element counts, and in it only its own
// first status element, its key element and the data of its responseData blocks; what stands
// in comments, CDATA sections or deeper elements never counts as any of them.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plinth/UnlockKey.h"

struct AnswerRelease {
    std::wstring ascReleaseVersion;
    std::wstring xmlSchemaVersion;
    std::wstring xmlSchemaName;
};

// The fields of the user-data block that the answer holds; a field it lacks stays empty.
struct AnswerUserData {
    std::optional<std::wstring> userId, userName, firstName, phone, fax, email;
};

struct AnswerReading {
    bool whole = false;                  // the answer is one well-formed document
    bool hasResponse = false;
    bool hasStatus = false;              // the response has a status element
    std::optional<long long> status;     // its text as a number; nothing when it is none
    std::optional<std::wstring> key;     // only from a whole answer whose status is 0
    bool hasUserData = false;            // the response has the block responseData id="1" type="userData"
    AnswerUserData user;
    bool hasReleases = false;            // the response has the block responseData id="1" type="releaseMetaData"
    std::vector<AnswerRelease> releases; // blocks 1, 2, ... as long as they follow each other
    // The answer as the log may show it: its own text with its secrets masked in place, never
    // longer than the answer. Of what does not parse, only its length and where the parser
    // stopped.
    std::wstring logCopy;
};

// The answer's bytes, read in the encoding it declares: UTF-8 when it declares UTF-8 or nothing
// and its bytes are UTF-8 (or begin with a UTF-8 byte-order mark), Windows-1252 when it declares
// that or its bytes are no UTF-8; ISO-8859-1 and US-ASCII as declared; UTF-16 behind its
// byte-order mark, and any other code page that it declares and ICU knows (ISO-8859-15,
// windows-1251, ...) when its bytes are in it, decoded by ICU. A document type declaration that defines nothing is read as if it were not there;
// one with an internal subset, an entity declaration or a reference to an undefined entity is
// refused, so no entity is ever defined or expanded and nothing is fetched. The secrets that the
// answer holds join the job's (afx/JobSecrets.h) in every reading of its bytes (as UTF-8 where
// they are UTF-8, as Windows-1252, in the declared code page), since a declaration may lie about
// them; its log copy masks all of them.
AnswerReading ReadAnswer(std::string_view bytes);

