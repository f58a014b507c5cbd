/*
 * Parses a service text of the form name:type:value into a DiagserviceStruct and frees such
 * structs again. A text with no colon is only a name, one with a single colon is rejected, and one
 * with two has its middle part looked up in the type table, and a parameter is added. Each failure
 * writes its catalogue rows through EngineMethod and returns 0.
 */
#include <array>
#include <string_view>

#include "common/JobGroup.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "brosk/jobs/DiagData.h"

namespace {

struct ParamTypeName {
    std::wstring_view text;
    DSP_TYPE code;
};

// The type texts a service text may carry. DSP_TYPE_UNKNOWN has no text: the library's code
// for a type it cannot read is never one that a caller may ask for.
constexpr std::array<ParamTypeName, 24> kParamTypeNames{{
    {L"DSP_TYPE_UBYTE", DSP_TYPE_UBYTE},       {L"DSP_TYPE_UWORD", DSP_TYPE_UWORD},
    {L"DSP_TYPE_ULONG", DSP_TYPE_ULONG},       {L"DSP_TYPE_SBYTE", DSP_TYPE_SBYTE},
    {L"DSP_TYPE_SWORD", DSP_TYPE_SWORD},       {L"DSP_TYPE_SLONG", DSP_TYPE_SLONG},
    {L"DSP_TYPE_FLOAT", DSP_TYPE_FLOAT},       {L"DSP_TYPE_UBYTEP", DSP_TYPE_UBYTEP},
    {L"DSP_TYPE_UWORDP", DSP_TYPE_UWORDP},     {L"DSP_TYPE_ULONGP", DSP_TYPE_ULONGP},
    {L"DSP_TYPE_SBYTEP", DSP_TYPE_SBYTEP},     {L"DSP_TYPE_SWORDP", DSP_TYPE_SWORDP},
    {L"DSP_TYPE_SLONGP", DSP_TYPE_SLONGP},     {L"DSP_TYPE_FLOATP", DSP_TYPE_FLOATP},
    {L"DSP_TYPE_BOOL", DSP_TYPE_BOOL},         {L"DSP_TYPE_DUMP", DSP_TYPE_DUMP},
    {L"DSP_TYPE_APTR", DSP_TYPE_APTR},         {L"DSP_TYPE_STRING", DSP_TYPE_STRING},
    {L"DSP_TYPE_CHOICE", DSP_TYPE_CHOICE},     {L"DSP_TYPE_SPECIAL", DSP_TYPE_SPECIAL},
    {L"DSP_TYPE_STRINGID", DSP_TYPE_STRINGID}, {L"DSP_TYPE_UNICODE", DSP_TYPE_UNICODE},
    {L"DSP_TYPE_CONSTANT", DSP_TYPE_CONSTANT}, {L"DSP_TYPE_MAX", DSP_TYPE_MAX},
}};

// Counts the table entries for each code from DSP_TYPE_UBYTE through DSP_TYPE_MAX, so a code left
// without a text, or listed twice, stops the build.
constexpr bool EveryCodeButUnknownOnce() {
    for (int code = DSP_TYPE_UBYTE; code <= DSP_TYPE_MAX; ++code) {
        int count = 0;
        for (const auto& entry : kParamTypeNames) count += entry.code == code ? 1 : 0;
        if (count != (code == DSP_TYPE_UNKNOWN ? 0 : 1)) return false;
    }
    return true;
}
static_assert(EveryCodeButUnknownOnce(), "every parameter type but the unknown one has exactly one text");

// Case-sensitive and whole: "dsp_type_choice" is not a type.
const ParamTypeName* FindParamType(const CString& text) {
    // The view spans exactly the string's length, so a text with extra characters before or after
    // a type name matches nothing.
    const std::wstring_view wanted(text.GetString(), static_cast<std::size_t>(text.GetLength()));
    for (const auto& entry : kParamTypeNames) {
        if (entry.text == wanted) return &entry;
    }
    return nullptr;
}

}  // namespace

int CDCFlashData::FillDiagserviceStruct(CString text, DiagserviceStruct* service) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"FillDiagserviceStruct()");
    // An empty text logs row 1280 and leaves the service unchanged.
    if (text.IsEmpty()) {
        method.WriteRow(1280);
        return 0;
    }
    const int nameEnd = text.Find(L':');
    if (nameEnd < 0) {
        // With no colon the whole text is the name and no parameter is added.
        service->m_strName = text;
        return 1;
    }
    // Everything after the second colon is the value, further colons included:
    // "Speed:DSP_TYPE_UWORD:1:2" gives name "Speed", type UWORD and value "1:2".
    const CString rest = text.Mid(nameEnd + 1);
    const int typeEnd = rest.Find(L':');
    if (typeEnd < 0) {
        method.WriteRow(1275);
        method.WriteRow(1276, text);
        method.WriteRow(1277);
        return 0;
    }
    const CString typeText = rest.Left(typeEnd);
    // The name is stored before the type is checked, so a text with an unknown type still leaves
    // its name in the service.
    service->m_strName = text.Left(nameEnd);
    const ParamTypeName* type = FindParamType(typeText);
    if (type == nullptr) {
        method.WriteRow(1278);
        method.WriteRow(1279, typeText);
        return 0;
    }
    // The parameter belongs to the service's list from here on; FreeDiagserviceStruct deletes it.
    auto* param = new DiagserviceParam;
    param->m_nType = type->code;
    param->m_strValue = rest.Mid(typeEnd + 1);
    service->m_Params.Add(param);
    return 1;
}

int CDCFlashData::FreeDiagserviceStruct(DiagserviceStruct* service) {
    // The list holds void pointers, so each is cast back to the DiagserviceParam that
    // FillDiagserviceStruct created before deleting it.
    for (void* param : service->m_Params) delete static_cast<DiagserviceParam*>(param);
    service->m_Params.RemoveAll();
    // Nothing fills the second list; whatever a caller put there is a block of operator new.
    for (void* block : service->m_Reserved) ::operator delete(block);
    service->m_Reserved.RemoveAll();
    delete service;
    return 1;
}

int CDCFlashData::FreeDiagserviceStructArray(JobGroup* group) {
    // Each struct in the group is freed, but the group keeps its pointers; it is not emptied here.
    for (void* service : *group) FreeDiagserviceStruct(static_cast<DiagserviceStruct*>(service));
    return 1;
}
