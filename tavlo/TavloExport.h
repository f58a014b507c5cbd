#pragma once
// Marks the functions that the download library exports; everything else stays hidden.
#define TAVLO_API __attribute__((visibility("default")))
