#pragma once
// Path resolution of the environment set-up: GetPath, shared with the back-end client.
#include "common/PathSearch.h"
