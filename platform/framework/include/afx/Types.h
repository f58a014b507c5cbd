#pragma once
// Basic types and macros of the application framework, as the system's code names them.
#include <cstddef>
#include <cstdint>

using BYTE = unsigned char;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using LONG = std::int32_t;
using TCHAR = wchar_t;
using WCHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPTSTR = wchar_t*;
using LPCTSTR = const wchar_t*;
using LPSTR = char*;
using LPCSTR = const char*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// A window is an id in the window table of the win32 layer; 0 is no window.
using HWND = std::uintptr_t;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#ifndef _T
#define KESTRIN_WIDEN2(x) L##x
#define _T(x) KESTRIN_WIDEN2(x)
#endif

#ifndef MAX_PATH
#define MAX_PATH 260
#endif
