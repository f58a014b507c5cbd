#pragma once
// What a job leaves behind for a test to read: its log (UTF-16LE) and the reports that the
// return documentation wrote into its outbox.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "win32/CodePage.h"

// The log as text, without its byte-order mark.
inline std::wstring ReadLogText(const std::filesystem::path& file) {
    std::string bytes = TempDir::read(file);
    if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) bytes.erase(0, 2);
    return win32::Utf16leToWide(bytes);
}

// The reports in the outbox, oldest first; none when there is no outbox.
inline std::vector<std::string> ReadReports(const std::filesystem::path& outbox) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(outbox)) {
        for (const auto& entry : std::filesystem::directory_iterator(outbox)) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> reports;
    for (const auto& file : files) reports.push_back(TempDir::read(file));
    return reports;
}

// The value of a field of a report; "(absent)" when the report has no such field.
inline std::string ReportField(const std::string& report, const std::string& tag) {
    const std::string open = "<" + tag + ">";
    const auto start = report.find(open);
    if (start == std::string::npos) return "(absent)";
    const auto end = report.find("</" + tag + ">", start);
    return report.substr(start + open.size(), end - start - open.size());
}

// The report with the values of its base64 fields left out: what it says in its own words.
inline std::string ReportWithoutAttachments(std::string report) {
    for (const std::string tag : {"LogBase64", "XmlBase64"}) {
        const auto start = report.find("<" + tag + ">");
        const auto end = report.find("</" + tag + ">");
        if (start != std::string::npos && end != std::string::npos && end > start) {
            report.erase(start + tag.size() + 2, end - start - tag.size() - 2);
        }
    }
    return report;
}

// Standard base64 with padding back to bytes; an empty result for anything else.
inline std::string DecodeBase64(const std::string& text) {
    static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (text.size() % 4 != 0) return {};
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') break;
        const auto digit = kDigits.find(c);
        if (digit == std::string::npos) return {};
        bits = (bits << 6) | static_cast<unsigned>(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

// The log copy that a report carries; empty without one.
inline std::string ReportLogCopy(const std::string& report) { return DecodeBase64(ReportField(report, "LogBase64")); }
