/*
 * Gives the common engine base the class name under which its methods log.
 */
#include "kestrin/ecudata/CommonData.h"

CCommonData::CCommonData() : m_strClassName(L"CCommonData") {}

CCommonData::~CCommonData() = default;
