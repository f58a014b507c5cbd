// The four request documents of the back-end protocol, built line by line and turned into
// the bytes of the send buffer.
#include <cstring>

#include "afx/JobSecrets.h"
#include "textlib/XmlText.h"
#include "plinth/PlinthApp.h"
#include "win32/Clock.h"
#include "win32/CodePage.h"
#include "win32/Computer.h"

namespace {

// SetHeaderFields cuts the computer name to this many characters before it becomes sourceSystem.
constexpr int kComputerNameChars = 1024;
// Kept with its quotes, because the formats put it bare behind xmlns:xsi=.
constexpr const wchar_t* kXsiNamespace = L"\"http://www.w3.org/2001/XMLSchema-instance\"";

// A value placed into a document stays text: markup in it cannot change the document.
CString Xml(const CString& value) { return CString(XmlEscaped(value.str())); }

// A text of the program's own in the request: the log shows it, and a short secret does not
// mask it inside its words (afx::AddJobFixedText), as the thesaurus's words ("Tim" in
// "timestamp").
const wchar_t* Own(const wchar_t* text) {
    // Returns the pointer it was given, so a literal can be wrapped in place inside a format call.
    afx::AddJobFixedText(text);
    return text;
}

// Only the value is escaped; the format is the program's own markup and is registered through Own.
CString Line(const wchar_t* format, const CString& value) {
    return FormatText(Own(format), Xml(value).GetString());
}

// The schema name lands in an attribute value, so it passes through Xml too; the root element
// stays open until the last line a builder appends closes it.
CString RequestRoot(const ReleaseMetaData& release) {
    return FormatText(Own(L"<fennik xmlns:xsi=%s xsi:noNamespaceSchemaLocation=\"%s\" xsi:type=\"fennikRequestType\"> "),
                      kXsiNamespace, Xml(release.xmlSchemaName).GetString());
}

}  // namespace

// Fills the header texts that AppendRequestHeader and the other builders read from m_Request, so
// it must run before any CreateXMLDataStream call; onlineFlag is the text true or false, taken
// from m_nOnline.
int CPlinthApp::SetHeaderFields(const CString& sourceApplication) {
    m_Request.sourceSystem = CString(win32::GetComputerName()).Left(kComputerNameChars);
    MakeTimestamp();
    m_Request.sourceApplication = sourceApplication;
    m_Request.onlineFlag = m_nOnline ? L"true" : L"false";
    return 1;
}

// Local time to the second with no zone offset, in the form year-month-day, a T, then
// hour:minute:second.
int CPlinthApp::MakeTimestamp() {
    m_Request.timestamp = CString(win32::FormatLocalTime(L"%Y-%m-%dT%H:%M:%S", win32::Now()));
    return 1;
}

// Appends to the lines already held: a list not emptied beforehand (Clear, ResetExchange) puts the
// new request behind the old one.
void CPlinthApp::AppendRequestHeader(const ReleaseMetaData& release, const CString& businessCase) {
    const DblRequestFields& r = m_Request;
    m_Request.lines.insert(m_Request.lines.end(), {
        // The declaration takes no references: a value that is no version is not written there.
        FormatText(Own(L"<?xml version=\"%s\" encoding=\"UTF-8\"?> "), XmlDeclarationVersion(release.xmlSchemaVersion.str()).c_str()),
        RequestRoot(release),
        Line(L"<header version=\"%s\" testMode=\"false\"> ", release.ascReleaseVersion),
        Line(L"<businesscase>%s</businesscase> ", businessCase),
        Line(L"<sourceSystem>%s</sourceSystem> ", r.sourceSystem),
        Line(L"<timestamp>%s</timestamp> ", r.timestamp),
        Line(L"<sourceApplication>%s</sourceApplication> ", r.sourceApplication),
        Line(L"<onlineFlag>%s</onlineFlag> ", r.onlineFlag),
    });
}

// The key-calculation request carries the seven fields of the caller's record from m_Request as
// string data elements, each escaped, followed by a statistics block.
int CPlinthApp::CreateXMLDataStream(const ReleaseMetaData& release) {
    const DblRequestFields& r = m_Request;
    AppendRequestHeader(release, Own(L"KeyCalculation"));
    m_Request.lines.insert(m_Request.lines.end(), {
        Own(L"<authentication></authentication>"),
        Own(L"</header> "),
        Own(L"<request>"),
        Line(L"<requestData id=\"1\" type=\"zkbData\" version=\"%s\">", release.ascReleaseVersion),
        Line(L"<data type=\"string\" id=\"fin\">%s</data>", r.fin),
        Line(L"<data type=\"string\" id=\"accessmode\">%s</data>", r.accessmode),
        Line(L"<data type=\"string\" id=\"pelgrinName\">%s</data>", r.pelgrinName),
        Line(L"<data type=\"string\" id=\"variante\">%s</data>", r.variante),
        Line(L"<data type=\"string\" id=\"seed\">%s</data>", r.seed),
        Line(L"<data type=\"string\" id=\"sparte\">%s</data>", r.sparte),
        Line(L"<data type=\"string\" id=\"baureihe\">%s</data>", r.baureihe),
        Own(L"</requestData> "),
        Own(L"<protocol>"),
        Own(L"<data type=\"string\" id=\"zkbData\">1</data>"),
        Own(L"</protocol>"),
        Own(L"</request> "),
        Own(L"<statistics> "),
        Line(L"<statisticsData id=\"1\" refId=\"1\" type=\"statistics\" version=\"%s\"> ", release.ascReleaseVersion),
        Own(L"</statisticsData>"),
        Own(L"</statistics>"),
        Own(L"</fennik>"),
    });
    // Only this request takes the prefix read from the keys with the suffix Plinth; the three
    // others use the primary one.
    return FillSendBuffer(m_DblPlinth.memoSendPrefix);
}

// The user-data request: the shared header with the business case getUserData, then empty
// authentication and protocol and no request data.
int CPlinthApp::CreateXMLDataStream_UID(const ReleaseMetaData& release) {
    AppendRequestHeader(release, Own(L"getUserData"));
    m_Request.lines.insert(m_Request.lines.end(), {
        Own(L"<authentication/> "),
        Own(L"</header> "),
        Own(L"<request> "),
        Own(L"<protocol/> "),
        Own(L"</request> "),
        Own(L"</fennik> "),
    });
    return FillSendBuffer(m_Dbl.memoSendPrefix);
}

// Builds its own header rather than calling AppendRequestHeader: the schema location, source
// application and onlineFlag true are fixed here, and only ascReleaseVersion is read from the
// release.
int CPlinthApp::CreateXMLDataStream_MaintenanceData(const ReleaseMetaData& release) {
    m_Request.lines.insert(m_Request.lines.end(), {
        FormatText(Own(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?> <fennik xmlns:xsi=%s "
                   L"xsi:noNamespaceSchemaLocation=\"fennik_v10.xsd\" xsi:type=\"fennikRequestType\"> "),
                   kXsiNamespace),
        Line(L"<header testMode=\"false\" version=\"%s\"> ", release.ascReleaseVersion),
        Own(L"<businesscase>getMaintenanceData</businesscase> "),
        Line(L"<sourceSystem>%s</sourceSystem> ", m_Request.sourceSystem),
        Line(L"<timestamp>%s</timestamp> ", m_Request.timestamp),
        Own(L"<sourceApplication>VELD</sourceApplication> "),
        Own(L"<onlineFlag>true</onlineFlag>"),
        Own(L"<authentication/>"),
        Own(L"</header> "),
        Own(L"<request>"),
        Line(L"<requestData id=\"1\" type=\"maintenanceData\" version=\"%s\"/>", release.ascReleaseVersion),
        Own(L"<protocol>"),
        Own(L"<data id=\"maintenanceData\" type=\"integer\" >1</data>"),
        Own(L"</protocol>"),
        Own(L"</request> "),
        Own(L"<statistics> "),
        Line(L"<statisticsData id=\"1\" refId=\"1\" type=\"statistics\" version=\"%s\"/>", release.ascReleaseVersion),
        Own(L"</statistics>"),
        Own(L"</fennik>"),
    });
    return FillSendBuffer(m_Dbl.memoSendPrefix);
}

// Takes no release: it asks for the release info from which CheckResponse_DBLVersion picks the
// release the other requests are built for.
int CPlinthApp::CreateXMLDataStream_DBLVersion() {
    m_Request.lines.insert(m_Request.lines.end(), {
        FormatText(Own(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?> <fennikMetaDbl xmlns:xsi=%s "
                   L"xsi:noNamespaceSchemaLocation=\"fennik_meta_dbl_v10.xsd\" "
                   L"xsi:type=\"fennikMetaDblRequestType\"> "),
                   kXsiNamespace),
        Own(L"<header> "),
        Own(L"<command>getReleaseInfo</command> "),
        Line(L"<sourceSystem>%s</sourceSystem> ", m_Request.sourceSystem),
        Line(L"<timestamp>%s</timestamp> ", m_Request.timestamp),
        Own(L"<sourceApplication>VELD</sourceApplication> "),
        Own(L"</header> "),
        Own(L"</fennikMetaDbl> "),
    });
    return FillSendBuffer(m_Dbl.memoSendPrefix);
}

// Joins the prefix and the lines with no separator between them (a line carries its own trailing
// blank where it has one) and converts them to ANSI bytes.
int CPlinthApp::FillSendBuffer(const CString& prefix) {
    static constexpr std::size_t kMaxRequestBytes = kBufferBytes - 1;
    std::string bytes = win32::WideToAnsi(prefix.str());
    for (const CString& line : m_Request.lines) {
        // Stops converting once the limit is passed, so a huge list is not converted in full; the
        // size is checked once more after the loop.
        if (bytes.size() > kMaxRequestBytes) break;
        // Only ASCII and U+0080 reach the server as they are.
        std::wstring text = line.str();
        for (wchar_t& ch : text) {
            // U+00E4, for example, becomes '?', while U+0080 and everything below it are kept.
            if (ch > L'\x80') ch = L'?';
        }
        bytes += win32::WideToAnsi(text);
    }
    TakeBuffers();
    // Wipes what the last request left, up to its closing zero, before its length is reset; on
    // failure the buffer stays empty and the length 0, so SentText gives an empty text.
    std::memset(m_SendBuffer.get(), 0, static_cast<std::size_t>(m_nRequestLength) + 1);
    m_nRequestLength = 0;
    // 1,000,000 bytes exceed 999,999 and fail; at most 999,999 leave room for the closing zero
    // written at index bytes.size().
    if (bytes.size() > kMaxRequestBytes) return 0;
    std::memcpy(m_SendBuffer.get(), bytes.data(), bytes.size());
    m_SendBuffer[bytes.size()] = '\0';
    m_nRequestLength = static_cast<int>(bytes.size());
    return 1;
}
