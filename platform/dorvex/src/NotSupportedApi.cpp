// Functions of the runtime that this simulation does not offer yet: each answers
// with the global error DORVEX_E_NOT_SUPPORTED and its empty value, and leaves
// every output untouched.
#include "Api.h"
#include "dorvex/Dorvex.h"

using namespace dorvex;

extern "C" {

// Coding descriptions

DorvexHandle DIGetVarCodeHandle(DorvexHandle ecu, const char* domain, DorvexErrorHandle* errorHandle) {
    // Every function here passes its name and logged arguments to NotSupported. Those that take an
    // error handle also pass it in the call context, as the other entry points do.
    return NotSupported<DorvexHandle>("DIGetVarCodeHandle", Args()("ecu", ecu)("domain", domain), {.errorHandle = errorHandle});
}

// Without an error handle, the call context is left empty and only the name and arguments are
// given.
int32_t DIGetNumberOfVarCodeFrags(DorvexHandle varcode) {
    return NotSupported<int32_t>("DIGetNumberOfVarCodeFrags", Args()("varcode", varcode));
}

int16_t DIFreeVarCodeHandle(DorvexHandle varcode) {
    return NotSupported<int16_t>("DIFreeVarCodeHandle", Args()("varcode", varcode));
}

const char* DIGetVarCodeWriteServiceName(DorvexHandle varcode) {
    return NotSupported<const char*>("DIGetVarCodeWriteServiceName", Args()("varcode", varcode));
}

DorvexHandle DIOpenVarCodeFrag(DorvexHandle varcode, int32_t index, DorvexErrorHandle* errorHandle) {
    return NotSupported<DorvexHandle>("DIOpenVarCodeFrag", Args()("varcode", varcode)("index", index), {.errorHandle = errorHandle});
}

int16_t DICloseVarCodeFrag(DorvexHandle fragment) {
    return NotSupported<int16_t>("DICloseVarCodeFrag", Args()("fragment", fragment));
}

// The unnamed second parameter is neither logged nor read.
const char* DIGetVarCodeFragName(DorvexHandle fragment, const void*) {
    return NotSupported<const char*>("DIGetVarCodeFragName", Args()("fragment", fragment));
}

const char* DIGetVarCodeFragQualifier(DorvexHandle fragment) {
    return NotSupported<const char*>("DIGetVarCodeFragQualifier", Args()("fragment", fragment));
}

DorvexHandle DIGetVCFPreparation(DorvexHandle ecu, DorvexHandle fragment, DorvexErrorHandle* errorHandle) {
    return NotSupported<DorvexHandle>("DIGetVCFPreparation", Args()("ecu", ecu)("fragment", fragment), {.errorHandle = errorHandle});
}

int32_t DIGetPreparationType(DorvexHandle preparation) {
    return NotSupported<int32_t>("DIGetPreparationType", Args()("preparation", preparation));
}

int16_t DIDiagServiceClosePreparation(DorvexHandle preparation) {
    return NotSupported<int16_t>("DIDiagServiceClosePreparation", Args()("preparation", preparation));
}

int16_t DIVCFPreparationNumberOfChoiceItems(DorvexHandle preparation) {
    return NotSupported<int16_t>("DIVCFPreparationNumberOfChoiceItems", Args()("preparation", preparation));
}

const char* DIVCFPreparationGetItemByIndex(DorvexHandle ecu, DorvexHandle preparation, int32_t index) {
    return NotSupported<const char*>("DIVCFPreparationGetItemByIndex", Args()("ecu", ecu)("preparation", preparation)("index", index));
}

// Only the handles and the index are logged; the three unnamed output pointers are neither logged
// nor read.
int16_t DIPreparationGetEnumerationEntry(DorvexHandle ecu, DorvexHandle preparation, uint16_t index, int32_t*, const char**, const char**) {
    return NotSupported<int16_t>("DIPreparationGetEnumerationEntry", Args()("ecu", ecu)("preparation", preparation)("index", index));
}

// Variant coding

int32_t VCGetNumberOfFragments(DorvexHandle varcoding) {
    // The variant-coding functions place the varcoding handle in the call context as well as
    // logging it.
    return NotSupported<int32_t>("VCGetNumberOfFragments", Args()("varcoding", varcoding), {.varcoding = varcoding});
}

DorvexHandle VCGetFragmentHandleByIndex(DorvexHandle varcoding, int32_t index) {
    return NotSupported<DorvexHandle>("VCGetFragmentHandleByIndex", Args()("varcoding", varcoding)("index", index), {.varcoding = varcoding});
}

DorvexHandle VCGetFragmentHandle(DorvexHandle varcoding, const char* name) {
    return NotSupported<DorvexHandle>("VCGetFragmentHandle", Args()("varcoding", varcoding)("name", name), {.varcoding = varcoding});
}

const char* VCGetFragmentName(DorvexHandle varcoding, DorvexHandle fragment) {
    return NotSupported<const char*>("VCGetFragmentName", Args()("varcoding", varcoding)("fragment", fragment), {.varcoding = varcoding});
}

const char* VCGetDomainNameOfFragment(DorvexHandle varcoding, DorvexHandle fragment) {
    return NotSupported<const char*>("VCGetDomainNameOfFragment", Args()("varcoding", varcoding)("fragment", fragment), {.varcoding = varcoding});
}

// The three unnamed output pointers are neither logged nor written.
int16_t VCGetByteAndBitPosByFragmentHandle(DorvexHandle varcoding, DorvexHandle fragment, uint16_t*, uint8_t*, uint16_t*) {
    return NotSupported<int16_t>("VCGetByteAndBitPosByFragmentHandle", Args()("varcoding", varcoding)("fragment", fragment), {.varcoding = varcoding});
}

// The two unnamed output pointers are neither logged nor written.
int16_t VCGetFragmentAccessLevel(DorvexHandle varcoding, DorvexHandle fragment, uint16_t*, uint16_t*) {
    return NotSupported<int16_t>("VCGetFragmentAccessLevel", Args()("varcoding", varcoding)("fragment", fragment), {.varcoding = varcoding});
}

int32_t VCGetFragmentParamType(DorvexHandle varcoding, DorvexHandle fragment) {
    return NotSupported<int32_t>("VCGetFragmentParamType", Args()("varcoding", varcoding)("fragment", fragment), {.varcoding = varcoding});
}

int32_t VCGetFragmentNumberOfMeanings(DorvexHandle varcoding, DorvexHandle fragment) {
    return NotSupported<int32_t>("VCGetFragmentNumberOfMeanings", Args()("varcoding", varcoding)("fragment", fragment), {.varcoding = varcoding});
}

// Only the two handles and the index are logged; the nine unnamed outputs are left alone.
int16_t VCGetFragmentMeaningInformationByIndex(DorvexHandle varcoding, DorvexHandle fragment, int32_t index, char**, int16_t*, char**, int16_t*, int32_t*, char**, char**, char**) {
    return NotSupported<int16_t>("VCGetFragmentMeaningInformationByIndex", Args()("varcoding", varcoding)("fragment", fragment)("index", index), {.varcoding = varcoding});
}

int16_t VCGetFragmentMeaningAccessLevelByIndex(DorvexHandle varcoding, DorvexHandle fragment, int32_t index, uint16_t*) {
    return NotSupported<int16_t>("VCGetFragmentMeaningAccessLevelByIndex", Args()("varcoding", varcoding)("fragment", fragment)("index", index), {.varcoding = varcoding});
}

// The two unnamed integer arguments are not logged, whereas the setter below logs its part
// version.
int16_t VCCanSetFragmentMeaningByPartNumberAndPartVersion(DorvexHandle varcoding, const char* partNumber, int32_t, int32_t) {
    return NotSupported<int16_t>("VCCanSetFragmentMeaningByPartNumberAndPartVersion", Args()("varcoding", varcoding)("partNumber", partNumber), {.varcoding = varcoding});
}

int16_t VCSetFragmentMeaningByPartNumberAndPartVersion(DorvexHandle varcoding, const char* partNumber, int32_t partVersion) {
    return NotSupported<int16_t>("VCSetFragmentMeaningByPartNumberAndPartVersion", Args()("varcoding", varcoding)("partNumber", partNumber)("partVersion", partVersion), {.varcoding = varcoding});
}

int32_t VCGetNumberOfDefaultStrings(DorvexHandle varcoding, const char* domain) {
    return NotSupported<int32_t>("VCGetNumberOfDefaultStrings", Args()("varcoding", varcoding)("domain", domain), {.varcoding = varcoding});
}

// Only the handle, domain and index are logged; none of the ten unnamed outputs is read or
// written.
int16_t VCGetDefaultStringInformationByIndex(DorvexHandle varcoding, const char* domain, int32_t index, char**, int16_t*, char**, int16_t*, int32_t*, char**, char**, uint8_t**, int32_t*) {
    return NotSupported<int16_t>("VCGetDefaultStringInformationByIndex", Args()("varcoding", varcoding)("domain", domain)("index", index), {.varcoding = varcoding});
}

int16_t VCGetDefaultStringAccessLevelByIndex(DorvexHandle varcoding, const char* domain, int32_t index, uint16_t*) {
    return NotSupported<int16_t>("VCGetDefaultStringAccessLevelByIndex", Args()("varcoding", varcoding)("domain", domain)("index", index), {.varcoding = varcoding});
}

int16_t VCSetDefaultStringByPartNumberAndPartVersion(DorvexHandle varcoding, const char* partNumber, int32_t partVersion) {
    return NotSupported<int16_t>("VCSetDefaultStringByPartNumberAndPartVersion", Args()("varcoding", varcoding)("partNumber", partNumber)("partVersion", partVersion), {.varcoding = varcoding});
}

int16_t VCEnableReadCodingStringFromECU(DorvexHandle varcoding, int32_t enable) {
    return NotSupported<int16_t>("VCEnableReadCodingStringFromECU", Args()("varcoding", varcoding)("enable", enable), {.varcoding = varcoding});
}

// The byte result is the empty value of a const uint8_t pointer, and its length function below
// gives the empty int32_t.
const uint8_t* VCCurrentCodingString(DorvexHandle varcoding, const char* domain) {
    return NotSupported<const uint8_t*>("VCCurrentCodingString", Args()("varcoding", varcoding)("domain", domain), {.varcoding = varcoding});
}

int32_t VCCurrentCodingStringLength(DorvexHandle varcoding, const char* domain) {
    return NotSupported<int32_t>("VCCurrentCodingStringLength", Args()("varcoding", varcoding)("domain", domain), {.varcoding = varcoding});
}

int16_t VCDoCoding(DorvexHandle varcoding) {
    return NotSupported<int16_t>("VCDoCoding", Args()("varcoding", varcoding), {.varcoding = varcoding});
}

int32_t VCGetFragmentChoiceValue(DorvexHandle varcoding, DorvexHandle fragment) {
    return NotSupported<int32_t>("VCGetFragmentChoiceValue", Args()("varcoding", varcoding)("fragment", fragment), {.varcoding = varcoding});
}

const char* VCGetFragmentChoiceName(DorvexHandle varcoding, DorvexHandle fragment, int32_t choice) {
    return NotSupported<const char*>("VCGetFragmentChoiceName", Args()("varcoding", varcoding)("fragment", fragment)("choice", choice), {.varcoding = varcoding});
}

// The unnamed pointer and length outputs are neither logged nor written.
int16_t VCGetFragmentDumpValue(DorvexHandle varcoding, DorvexHandle fragment, const uint8_t**, uint32_t*) {
    return NotSupported<int16_t>("VCGetFragmentDumpValue", Args()("varcoding", varcoding)("fragment", fragment), {.varcoding = varcoding});
}

uint32_t VCGetFragmentULongValue(DorvexHandle varcoding, DorvexHandle fragment) {
    return NotSupported<uint32_t>("VCGetFragmentULongValue", Args()("varcoding", varcoding)("fragment", fragment), {.varcoding = varcoding});
}

// A float result gets the empty float value, like every other return type here.
float VCGetFragmentFloatValue(DorvexHandle varcoding, DorvexHandle fragment) {
    return NotSupported<float>("VCGetFragmentFloatValue", Args()("varcoding", varcoding)("fragment", fragment), {.varcoding = varcoding});
}

const char* VCGetFragmentStringValue(DorvexHandle varcoding, DorvexHandle fragment) {
    return NotSupported<const char*>("VCGetFragmentStringValue", Args()("varcoding", varcoding)("fragment", fragment), {.varcoding = varcoding});
}

const char* VCGetFragmentUnit(DorvexHandle varcoding, DorvexHandle fragment) {
    return NotSupported<const char*>("VCGetFragmentUnit", Args()("varcoding", varcoding)("fragment", fragment), {.varcoding = varcoding});
}

DorvexHandle VCGetDIVarcodeFragHandle(DorvexHandle varcoding, DorvexHandle fragment) {
    return NotSupported<DorvexHandle>("VCGetDIVarcodeFragHandle", Args()("varcoding", varcoding)("fragment", fragment), {.varcoding = varcoding});
}

// The string value is logged but not kept.
int16_t VCSetFragmentStringValue(DorvexHandle varcoding, DorvexHandle fragment, const char* value) {
    return NotSupported<int16_t>("VCSetFragmentStringValue", Args()("varcoding", varcoding)("fragment", fragment)("value", value), {.varcoding = varcoding});
}

int32_t VCGetFragmentNumberOfChoices(DorvexHandle varcoding, DorvexHandle fragment) {
    return NotSupported<int32_t>("VCGetFragmentNumberOfChoices", Args()("varcoding", varcoding)("fragment", fragment), {.varcoding = varcoding});
}

// The choice index is logged only; nothing is stored.
int16_t VCSetFragmentChoiceValueByIndex(DorvexHandle varcoding, DorvexHandle fragment, int32_t choice) {
    return NotSupported<int16_t>("VCSetFragmentChoiceValueByIndex", Args()("varcoding", varcoding)("fragment", fragment)("choice", choice), {.varcoding = varcoding});
}

}  // extern "C"
