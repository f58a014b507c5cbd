#pragma once
/* The whole interface of the diagnostic runtime Dorvex (library Zentel). */
#include "dorvex/Types.h"
#include "dorvex/Errors.h"
#include "dorvex/Lifecycle.h"
#include "dorvex/Cards.h"
#include "dorvex/Channels.h"
#include "dorvex/Services.h"
#include "dorvex/Description.h"
#include "dorvex/Varcoding.h"
#include "dorvex/Flash.h"
#include "dorvex/Monitoring.h"
